// The program's embedded image table: a 32-bit entry count and {size, offset} per entry, then the
// blobs (raw 64 x 64 images of the particle shapes at entries 1-14, the debug-font image at 15, a
// PNG at 16). Textures made from it borrow its bytes, which are never freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Graphics {
struct Texture;
}

// The table compiled into the program (generated at build time).
extern const size_t kEmbeddedImageTableSize;
extern const uint8_t kEmbeddedImageTable[];

// Sets the table (null: none). Entries whose size or offset run past the table are taken as empty.
void EmbeddedImages_SetTable(const uint8_t* table, size_t size);
int32_t EmbeddedImages_Count();
// An entry's bytes (null and 0 for an entry outside the table or empty).
const uint8_t* EmbeddedImages_Entry(int32_t entry, size_t* size);
// A texture of the entry's image; an entry outside the table gives the texture of an empty blob.
Graphics::Texture* EmbeddedImages_MakeTexture(int32_t entry);
// Whether a pointer lies inside the table's blobs.
bool EmbeddedImages_Contains(const void* pointer);
