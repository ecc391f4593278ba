// Fuzz harness of each chunk family of the game data: a writer-made game whose chunk picked by
// the first input byte is renamed out of the loader's way and appended again with the rest of
// the input as its payload. Offsets in the other chunks stay valid, so the loader reaches the
// picked chunk's reader with everything else in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "tests/fuzz/chunk_base.h"

namespace {

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

}  // namespace

int fuzz::Chunks(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> base = fuzz::ChunkBaseGame();
    static const std::vector<fuzz::ChunkSpan> chunks = fuzz::ChunksOf(base);
    if (size < 1 || chunks.empty()) return 0;
    const fuzz::ChunkSpan& picked = chunks[data[0] % chunks.size()];
    std::vector<uint8_t> file = base;
    char tag[4];
    std::memcpy(tag, file.data() + picked.header, 4);
    std::memcpy(file.data() + picked.header, "ZZZZ", 4);  // a tag no reader knows
    const size_t appended = file.size();
    file.resize(appended + 8 + (size - 1));
    std::memcpy(file.data() + appended, tag, 4);
    PutU32(file, appended + 4, static_cast<uint32_t>(size - 1));
    if (size > 1) std::memcpy(file.data() + appended + 8, data + 1, size - 1);
    PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    fuzz::QuietConsoles();
    fuzz::LoadImage(std::move(file));
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Chunks)
