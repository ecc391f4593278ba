// Fuzz harness of the PNG decoder: any input decodes or fails with a reason.
#include <string>

#include "render/png_image.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Png(const uint8_t* data, size_t size) {
    PngImage image;
    std::string error;
    if (PngImage_Decode(data, size, &image, &error)) {
        // Touch the last pixel: the buffer must hold every row the header promised.
        volatile uint8_t last = image.pixels[image.ByteCount() - 1];
        (void)last;
    } else if (error.empty()) {
        __builtin_trap();  // a failure always names its reason
    }
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Png)
