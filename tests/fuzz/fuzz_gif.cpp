// Fuzz harness of the GIF decoder: any input decodes or is refused.
#include <cstdlib>

#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/image_support.h"

int fuzz::Gif(const uint8_t* data, size_t size) {
    PrepareImageDecoders();
    if (size > (1u << 24)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    int32_t w = -1, h = -1;
    // The decoder allocates the whole logical screen, which two mutated words make up to 16384 x
    // 16384 (a gigabyte): the campaign runs this harness with single allocations bounded
    // (tests/fuzz/campaign.sh), so a large screen's allocation is refused and its refusal runs.
    uint8_t* pixels = ReadGIF(data, n, &w, &h, false, true);
    ReadGIF_GetSize(data, n, &w, &h);
    std::free(pixels);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Gif)
