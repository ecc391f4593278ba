// Fuzz harness of the JPEG decoder: any input decodes or is refused.
#include <cstdlib>

#include "runtime/error.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/image_support.h"

int fuzz::Jpeg(const uint8_t* data, size_t size) {
    PrepareImageDecoders();
    if (size > (1u << 24)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    int32_t w = -1, h = -1;
    uint8_t* pixels = nullptr;
    try {
        pixels = ReadJPEG(data, n, &w, &h);
    } catch (const VXZSCException&) {
        // A decoder error on the main thread is a script error: a clean refusal.
    }
    ReadJPEG_GetSize(data, n, &w, &h);
    std::free(pixels);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Jpeg)
