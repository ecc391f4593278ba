/*
 * Lays out shader entries and the reflection containers that can go into their blobs. Both
 * builders write an offset as a blank word first and fill it once the target's place is known: a
 * container's names and bytecode follow its tables, and the blobs follow the last entry.
 * AddShaderChunk takes blobs as ready bytes, so a container has to be built before the entry that
 * holds it.
 */
#include "tools/gamedata/shader_chunk.h"

#include <cstring>

namespace gamedata {

namespace {

// Overwrites four bytes that must already exist, lowest byte first: 0x0102 is stored as 02 01 00
// 00.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns where the word went, so that a zero appended now can be filled later through Put32.
uint32_t Append32(std::vector<uint8_t>& out, uint32_t v) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    out.resize(out.size() + 4);
    Put32(out, at, v);
    return at;
}

}  // namespace

std::vector<uint8_t> BuildShaderContainer(const ShaderContainerDef& def) {
    // The words at 0, 16 and 40 are not set below and stay zero, as does the offset of an empty
    // table. Offsets count from the container's own first byte.
    std::vector<uint8_t> out(52, 0);
    Put32(out, 4, static_cast<uint32_t>(def.buffers.size()));
    Put32(out, 8, static_cast<uint32_t>(def.variables.size()));
    Put32(out, 12, static_cast<uint32_t>(def.samplers.size()));
    Put32(out, 20, static_cast<uint32_t>(def.inputs.size()));
    Put32(out, 24, static_cast<uint32_t>(def.bytecode.size()));
    // Name fields to fill once the names are placed: {field position, text}.
    std::vector<std::pair<uint32_t, std::string>> names;
    if (!def.buffers.empty()) Put32(out, 28, static_cast<uint32_t>(out.size()));
    for (const auto& b : def.buffers) {
        names.emplace_back(Append32(out, 0), b.name);
        Append32(out, static_cast<uint32_t>(b.slot));
        Append32(out, 0);
        Append32(out, 0);
        Append32(out, static_cast<uint32_t>(b.size));
    }
    if (!def.variables.empty()) Put32(out, 32, static_cast<uint32_t>(out.size()));
    for (const auto& v : def.variables) {
        names.emplace_back(Append32(out, 0), v.name);
        for (int32_t w : {v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements})
            Append32(out, static_cast<uint32_t>(w));
    }
    if (!def.samplers.empty()) Put32(out, 36, static_cast<uint32_t>(out.size()));
    for (const auto& s : def.samplers) {
        names.emplace_back(Append32(out, 0), s.name);
        Append32(out, static_cast<uint32_t>(s.slot));
        Append32(out, 0);
    }
    if (!def.inputs.empty()) Put32(out, 44, static_cast<uint32_t>(out.size()));
    for (const auto& in : def.inputs) {
        names.emplace_back(Append32(out, 0), in.semantic);
        Append32(out, static_cast<uint32_t>(in.index));
        Append32(out, 0);
        Append32(out, 0);
        Append32(out, 0);
    }
    // Names wait until the last table is done, since text in between would break up the fixed-size
    // records. With a single buffer named "cb", the record is at 52, its name at 72, and bytecode
    // would start at 75, unaligned.
    for (const auto& [field, text] : names) {
        Put32(out, field, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    if (!def.bytecode.empty()) {
        Put32(out, 48, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), def.bytecode.begin(), def.bytecode.end());
    }
    return out;
}

void AddShaderChunk(GameDataWriter& writer, const std::vector<std::optional<ShaderDef>>& shaders) {
    PayloadBuilder b;
    b.U32(static_cast<uint32_t>(shaders.size()));
    std::vector<uint32_t> slots;
    // Empty slots get a word too, so that shader i stays at index i.
    for (size_t i = 0; i < shaders.size(); ++i) slots.push_back(b.Placeholder());
    // Blob fields to point at the blobs placed after the entries.
    std::vector<std::pair<uint32_t, const std::vector<uint8_t>*>> blobs;
    for (size_t i = 0; i < shaders.size(); ++i) {
        if (!shaders[i]) continue;
        const ShaderDef& s = *shaders[i];
        b.PointHere(slots[i]);
        b.String(s.name);
        b.U32(s.type | (s.extended ? 0x80000000u : 0u));
        for (const auto& text : s.texts) b.StringOrNone(text);
        for (const auto* blob : {&s.vertexBlob, &s.pixelBlob}) {
            const uint32_t at = b.Placeholder();
            // Keeps a pointer into the caller's shaders, which stay alive and unchanged during
            // this call. An absent blob leaves its field unfilled; a present but empty one is
            // still pointed at.
            if (*blob) blobs.emplace_back(at, &**blob);
        }
        b.U32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& a : s.attributes) b.String(a);
        if (s.extended) {
            b.U32(s.version);
            // The steps add up: version 2 writes 32 + 16 = 48 zero bytes, version 0 none.
            if (s.version >= 1) b.Zeros(32);
            if (s.version >= 2) b.Zeros(16);
        }
    }
    for (const auto& [field, blob] : blobs) {
        b.Align(4);
        b.PointHere(field);
        b.Bytes(blob->data(), blob->size());
    }
    writer.AddChunk("SHDR", std::move(b));
}

}  // namespace gamedata
