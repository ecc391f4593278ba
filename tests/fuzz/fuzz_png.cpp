// Fuzz harness of the PNG decoder: any input decodes or is refused; a crash, a read past the
// input, a sanitizer report or a hang is a fault.
#include <cstdlib>

#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/image_support.h"

int fuzz::Png(const uint8_t* data, size_t size) {
    PrepareImageDecoders();
    if (size > (1u << 24)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    int32_t w = -1, h = -1;
    uint8_t* pixels = ReadPNG_Decode(data, n, &w, &h, true);
    if (pixels && w > 0 && h > 0) {
        // The buffer holds every row the header promised.
        volatile uint8_t last = pixels[static_cast<size_t>(w) * static_cast<size_t>(h) * 4 - 1];
        (void)last;
    }
    ReadPNG_GetSize(data, n, &w, &h);
    std::free(pixels);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Png)
