// Where a built image's chunk lies, as a loader is handed it: tag, header and payload offsets, size.
#pragma once

#include "gamedata/gamedata_view.h"
#include "tools/gamedata/gamedata_writer.h"

namespace testsupport {

// The image's first chunk with the tag; the image must hold one.
inline GameDataChunk ImageChunk(const gamedata::GameDataImage& image, const char (&tag)[5]) {
    const gamedata::ChunkInfo* info = image.Chunk(tag);
    GameDataChunk chunk;
    chunk.tag = GameData_Tag(tag);
    chunk.offset = info->offset;
    chunk.payloadOffset = info->payloadOffset;
    chunk.size = info->size;
    return chunk;
}

}  // namespace testsupport
