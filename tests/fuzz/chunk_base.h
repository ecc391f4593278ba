// The writer-made game the chunk harness splices its input into, and its chunk layout (shared
// with the seed maker, which writes each chunk's own payload as a seed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

std::vector<uint8_t> ChunkBaseGame();
// The "audiogroup1.dat" file of that game's second audio group.
std::vector<uint8_t> ChunkAudioGroupFile();

struct ChunkSpan {
    size_t header;  // offset of the tag
    uint32_t size;  // of the payload, which follows the 8-byte header
};
std::vector<ChunkSpan> ChunksOf(const std::vector<uint8_t>& file);

}  // namespace fuzz
