/*
 * Serves images out of one borrowed byte table. EmbeddedImages_SetTable stores the pointer and
 * size that the other functions share, Word reads header fields, and EmbeddedImages_Entry
 * bounds-checks an entry before EmbeddedImages_MakeTexture turns its bytes into a texture. Until a
 * table is set, the count is 0 and lookups give null.
 */
#include "fx/embedded_images.h"

#include <cstring>

#include "render/texture.h"

namespace {

const uint8_t* s_table = nullptr;
size_t s_size = 0;

uint32_t Word(size_t at) {
    uint32_t w = 0;
    if (s_table && at + 4 <= s_size) std::memcpy(&w, s_table + at, 4);
    return w;
}

// An empty raw image: the header of a 0 x 0 image.
const uint8_t kEmptyBlob[16] = {'R', 'A', 'W', ' '};

}  // namespace

void EmbeddedImages_SetTable(const uint8_t* table, size_t size) {
    s_table = size >= 4 ? table : nullptr;
    s_size = s_table ? size : 0;
}

int32_t EmbeddedImages_Count() {
    const uint64_t n = Word(0);
    // A directory that does not fit makes the whole table count as empty; n is 64-bit so 8 * n
    // cannot wrap.
    return s_table && 4 + 8 * n <= s_size ? static_cast<int32_t>(n) : 0;
}

const uint8_t* EmbeddedImages_Entry(int32_t entry, size_t* size) {
    *size = 0;
    if (entry < 0 || entry >= EmbeddedImages_Count()) return nullptr;
    const uint64_t length = Word(4 + 8 * static_cast<size_t>(entry));
    const uint64_t offset = Word(8 + 8 * static_cast<size_t>(entry));
    // Subtracting avoids overflow: in a 100-byte table, offset 90 with length 20 fails because 20
    // > 10.
    if (length == 0 || offset > s_size || length > s_size - offset) return nullptr;
    *size = static_cast<size_t>(length);
    return s_table + offset;
}

Graphics::Texture* EmbeddedImages_MakeTexture(int32_t entry) {
    size_t size = 0;
    const uint8_t* blob = EmbeddedImages_Entry(entry, &size);
    if (!blob) return Graphics::CreateTextureFromBlob(kEmptyBlob, sizeof kEmptyBlob, nullptr, false);
    return Graphics::CreateTextureFromBlob(blob, static_cast<int32_t>(size), nullptr, false);
}

bool EmbeddedImages_Contains(const void* pointer) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    return s_table && p >= s_table && p < s_table + s_size;
}
