// Builds a game data image holding only a shader chunk ("SHDR") of the given shaders and loads
// it into the shader table, as a game's start-up would. The image's bytes are kept in *bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "render/shader.h"
#include "support/image_chunk.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/shader_chunk.h"

namespace testsupport {

inline ::testing::AssertionResult LoadShaderChunk(
    const std::vector<std::optional<gamedata::ShaderDef>>& defs, std::vector<uint8_t>* bytes) {
    std::string error;
    gamedata::GameDataWriter writer;
    gamedata::AddShaderChunk(writer, defs);
    auto image = writer.Build(&error);
    if (!image) return ::testing::AssertionFailure() << "the image was not built: " << error;
    *bytes = image->bytes;
    const GameDataChunk chunk = ImageChunk(*image, "SHDR");
    GameDataView view(bytes->data(), bytes->size());
    if (!Shader_LoadChunk(view, chunk))
        return ::testing::AssertionFailure() << "the chunk was not loaded: " << view.Error();
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
