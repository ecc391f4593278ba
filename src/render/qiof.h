// The engine's lossless compressed image format, plain ("fioq") or wrapped in a bzip2 stream
// ("2zoq"), decoded to 32-bit pixels (R, G, B, A, rows top to bottom).
#pragma once

#include <cstdint>

#include "render/image_decode.h"

// The header's width and height; false when the blob is too short for a header.
bool QIOF_GetSize(const uint8_t* blob, int32_t length, int32_t* width, int32_t* height);
// A new buffer (malloc) the caller frees, or null; the size is written only on success.
uint8_t* QIOF_Decode(const uint8_t* blob, int32_t length, int32_t* width, int32_t* height);
bool QIOF_DecodeAsync(const uint8_t* blob, int32_t length, ImageDecodeCallback callback, void* userData,
                      int32_t jobArgument, bool scale);
