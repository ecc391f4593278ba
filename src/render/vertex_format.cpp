/*
 * Builds vertex formats one element at a time, keeps the finished ones in a hash table by id, and
 * answers questions about stride, attribute layout and byte order. Begin opens the single format
 * under construction, AddElement appends to it, and End assigns an id and moves it into the table.
 * Lookups go through a one-entry cache that shares its pointers with the table, so whatever
 * removes a format must also clear that cache. The state is global and has no locking.
 */
#include "render/vertex_format.h"

#include <iterator>
#include <utility>
#include <memory>
#include <vector>

#include "render/batcher.h"
#include "runtime/console.h"

namespace {

const char* const kUsageNames[15] = {"INVALID", "POSITION", "COLOR", "NORMAL", "TEXCOORD", "BLENDWEIGHT",
                                     "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT",
                                     "FOG", "DEPTH", "SAMPLE"};

// 128 chains by id & 127, each in insertion order.
std::vector<std::unique_ptr<VertexFormat>> s_chains[128];
VertexFormat* s_cache = nullptr;
std::unique_ptr<VertexFormat> s_building;
// Mask bit for the next element; 0 while nothing is being built, and again once 32 shifts have
// pushed the bit out.
uint32_t s_nextBit = 0;
uint32_t s_serial = 0;

// Input slots agree with the literal ones in VertexFormat_Layout; -1 marks a usage that has no
// slot.
int32_t InputOf(int32_t usage) {
    switch (usage) {
        case VU_POSITION: return 0;
        case VU_COLOR: return 1;
        case VU_TEXCOORD: return 2;
        case VU_NORMAL: return 3;
        default: return -1;
    }
}

}  // namespace

// Sizes are in bytes: types 1 to 4 take that many 4-byte words, 5 and 6 take one word, and an
// unknown type takes no room.
int32_t VertexFormat_TypeSize(int32_t type) {
    switch (type) {
        case 1: return 4;
        case 2: return 8;
        case 3: return 12;
        case 4: return 16;
        case 5:
        case 6: return 4;
        default: return 0;
    }
}

const char* VertexFormat_UsageName(int32_t usage) {
    return (usage >= 1 && usage <= 14) ? kUsageNames[usage] : kUsageNames[0];
}

// A hit replaces the cached entry; a miss empties it and returns null.
VertexFormat* VertexFormat_Get(uint32_t id) {
    if (s_cache && s_cache->id == id) return s_cache;
    for (auto& f : s_chains[id & 127])
        if (f->id == id) return s_cache = f.get();
    s_cache = nullptr;
    return nullptr;
}

int32_t VertexFormat_Stride(uint32_t code) {
    // Without the user flag the code is itself the stride in bytes, so 24 yields 24 with no
    // lookup.
    if (!(code & VERTEX_FORMAT_USER)) return static_cast<int32_t>(code);
    const VertexFormat* f = VertexFormat_Get(code);
    if (!f || f->stride <= 0) {
        g_DebugConsole->Output("Invalid vertex format: 0x%x\n", code);
        return 0;
    }
    return f->stride;
}

// On false, out has still been reset and carries the code, but has no attributes.
bool VertexFormat_Layout(uint32_t code, GpuVertexLayout* out) {
    *out = GpuVertexLayout();
    out->formatCode = code;
    auto add = [out](int32_t input, int32_t type, int32_t offset) {
        out->attribs[out->count++] = {input, type, offset};
    };
    switch (code) {
        case VERTEX_POS_COLOUR:
            out->stride = 16;
            add(0, 3, 0), add(1, 5, 12);
            return true;
        case VERTEX_TEX_COLOUR_POS:
            out->stride = 24;
            // Attributes are listed by input, not by offset: texture coordinates fill bytes 0-7,
            // colour 8-11 and position 12-23.
            add(0, 3, 12), add(1, 5, 8), add(2, 2, 0);
            return true;
        case VERTEX_POS_NORM_COLOUR_TEX:
            out->stride = 36;
            add(0, 3, 0), add(3, 3, 12), add(1, 5, 24), add(2, 2, 28);
            return true;
        default: break;
    }
    const VertexFormat* f = (code & VERTEX_FORMAT_USER) ? VertexFormat_Get(code) : nullptr;
    if (!f || f->stride <= 0) return false;
    out->stride = f->stride;
    for (int32_t i = 0; i < f->count; ++i) {
        const VertexElement& e = f->elements[i];
        // The fixed programs read semantic index 0 of each input.
        add(e.semanticIndex == 0 ? InputOf(e.usage) : -1, e.type, e.offset);
    }
    return true;
}

void VertexFormat_FreeAll() {
    // Flushed first, so that batched work is submitted while the formats still exist.
    Graphics::FlushBatch();
    for (auto& chain : s_chains) chain.clear();
    s_cache = nullptr;
}

// Reverses each 4-byte word of every element in place. With wrap, data is a ring of size bytes;
// without it, a negative size means no bound is applied.
void VertexFormat_ByteSwap(const VertexFormat* f, uint8_t* data, int32_t count, int32_t offset, int32_t size,
                           bool wrap) {
    if (!f || !data || f->stride <= 0 || count <= 0) return;
    if (wrap) {
        if (size <= 0) return;
        // No more vertices than fit in one lap, since a word reached twice would be swapped back
        // to its old order.
        if (count > size / f->stride) count = size / f->stride;
    } else if (size >= 0) {
        // Only whole vertices are converted: size 100, offset 20 and stride 24 leave room for 80
        // bytes, hence 3 vertices.
        const int64_t room = static_cast<int64_t>(size) - offset;
        if (room <= 0) return;
        if (static_cast<int64_t>(count) * f->stride > room) count = static_cast<int32_t>(room / f->stride);
    }
    for (int32_t v = 0; v < count; ++v)
        for (int32_t e = 0; e < f->count; ++e) {
            const VertexElement& el = f->elements[e];
            const int32_t words = el.type >= 1 && el.type <= 4 ? el.type : (el.type == 5 || el.type == 6 ? 1 : 0);
            for (int32_t w = 0; w < words; ++w) {
                const int64_t at = static_cast<int64_t>(offset) + static_cast<int64_t>(v) * f->stride + el.offset + w * 4;
                uint8_t* b[4];
                // Each byte wraps separately, so a word may straddle the end: at 14 in a ring of
                // 16, the bytes are 14, 15, 0 and 1.
                for (int32_t k = 0; k < 4; ++k) b[k] = data + (wrap ? (at + k) % size : at + k);
                std::swap(*b[0], *b[3]);
                std::swap(*b[1], *b[2]);
            }
        }
}

bool VertexFormat_Begin() {
    // A second Begin before End is refused and leaves the open format untouched.
    if (s_building) return false;
    s_building = std::make_unique<VertexFormat>();
    s_nextBit = 1;
    return true;
}

VertexFormat* VertexFormat_UnderConstruction() {
    return s_building.get();
}

uint32_t VertexFormat_NextBit() {
    return s_nextBit;
}

void VertexFormat_AddElement(int32_t type, int32_t usage) {
    VertexFormat* f = s_building.get();
    if (!f || s_nextBit == 0 || f->count >= VERTEX_FORMAT_MAX_ELEMENTS) return;
    VertexElement& e = f->elements[f->count];
    e.offset = f->stride;
    e.type = type;
    e.usage = usage;
    e.bit = s_nextBit;
    e.semanticIndex = 0;
    // Counts earlier elements of the same usage, so a second texture coordinate gets index 1,
    // which VertexFormat_Layout then gives input -1.
    for (int32_t i = 0; i < f->count; ++i)
        if (f->elements[i].usage == usage) ++e.semanticIndex;
    ++f->count;
    f->elementMask |= e.bit;
    // Elements are packed without padding: type 3 followed by type 5 gives offsets 0 and 12,
    // stride 16 and element mask 3.
    f->stride = e.offset + VertexFormat_TypeSize(type);
    f->usageMask |= 1u << usage;
    s_nextBit <<= 1;
}

uint32_t VertexFormat_End() {
    if (!s_building) return 0;
    s_building->id = VERTEX_FORMAT_USER | s_serial++;
    const uint32_t id = s_building->id;
    // The move leaves s_building null, which lets the next Begin succeed; the id was copied out
    // beforehand for that reason.
    s_chains[id & 127].push_back(std::move(s_building));
    s_nextBit = 0;
    return id;
}

void VertexFormat_Delete(uint32_t id) {
    Graphics::FlushBatch();
    auto& chain = s_chains[id & 127];
    for (auto it = chain.begin(); it != chain.end(); ++it)
        if ((*it)->id == id) {
            // Cleared before the erase destroys the format, or the next lookup would read freed
            // memory.
            if (s_cache == it->get()) s_cache = nullptr;
            chain.erase(it);
            return;
        }
}
