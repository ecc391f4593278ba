// The shader chunk (SHDR) for game-data fixtures: entries with their GLSL texts, attribute names
// and the per-stage reflection containers, and the containers' own byte layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"

namespace gamedata {

struct ShaderContainerDef {
    struct Buffer {
        std::string name;
        int32_t slot = 0;
        int32_t size = 0;
    };
    struct Variable {
        std::string name;
        int32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
    };
    struct Sampler {
        std::string name;
        int32_t slot = 0;
    };
    struct Input {
        std::string semantic;
        int32_t index = 0;
    };
    std::vector<Buffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::vector<uint8_t> bytecode;
};

// The container's bytes: the 52-byte header, the tables, the names and the bytecode.
std::vector<uint8_t> BuildShaderContainer(const ShaderContainerDef& def);

struct ShaderDef {
    std::string name;
    uint32_t type = 2;
    // Type bit 31: a version word follows the attribute names, then the blobs of versions 1 and 2.
    bool extended = false;
    uint32_t version = 2;
    std::optional<std::string> texts[6];  // vertex/fragment pairs
    std::optional<std::vector<uint8_t>> vertexBlob, pixelBlob;
    std::vector<std::string> attributes;
};

// Adds the SHDR chunk; an empty slot is stored as entry offset 0.
void AddShaderChunk(GameDataWriter& writer, const std::vector<std::optional<ShaderDef>>& shaders);

}  // namespace gamedata
