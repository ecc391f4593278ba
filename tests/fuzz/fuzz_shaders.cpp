// Fuzz harness of the shader readers: with the first byte odd, the rest is one reflection
// container; otherwise the rest is the payload of a shader chunk, alone in a file whose payload
// starts at byte 16 (offsets in it count from the file's start). No device: nothing is built.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "render/shader.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Shaders(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        ShaderContainer container;
        ShaderContainer_Parse(data + 1, size - 1, &container);
        return 0;
    }
    std::vector<uint8_t> file(16 + (size - 1));
    const uint32_t payload = static_cast<uint32_t>(size - 1);
    const uint32_t form = payload + 8;
    std::memcpy(file.data(), "FORM", 4);
    std::memcpy(file.data() + 4, &form, 4);
    std::memcpy(file.data() + 8, "SHDR", 4);
    std::memcpy(file.data() + 12, &payload, 4);
    if (payload) std::memcpy(file.data() + 16, data + 1, payload);
    GameDataView view(file.data(), file.size());
    GameDataChunk chunk;
    chunk.offset = 8;
    chunk.payloadOffset = 16;
    chunk.size = payload;
    Shader_LoadChunk(view, chunk);
    Shader_FreeAll();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Shaders)
