// Fuzz harness of the JPEG decoder: any input decodes or is refused. A few hundred
// arithmetic-coded bytes may rightly describe 16384 x 16384 pixels (a scan may end at a marker
// there, the rest being zeros): the campaign runs this harness with single allocations bounded
// (tests/fuzz/campaign.sh), so such an image decodes until its growing pixel block is refused and
// the decoder's refusal of it is what runs. A decoder error past the header is a script error,
// whose exception struct is the collector's: the harness collects after one, as the runner would
// at the frame's end (kept, the run grew by a struct per refusal).
#include <cstdint>
#include <cstdlib>

#include "runtime/error.h"
#include "runtime/gc.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/image_support.h"
#include "tests/fuzz/loader_support.h"

int fuzz::Jpeg(const uint8_t* data, size_t size) {
    PrepareImageDecoders();
    static const bool rooted = [] {
        fuzz::MakeRootSet();  // without a root set the collector never runs
        return true;
    }();
    (void)rooted;
    if (size > (1u << 24)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    int32_t w = -1, h = -1;
    uint8_t* pixels = nullptr;
    bool refused = false;
    try {
        pixels = ReadJPEG(data, n, &w, &h);
    } catch (const VXZSCException&) {
        refused = true;  // a decoder error on the main thread is a script error: a clean refusal
    }
    std::free(pixels);
    if (refused) GC_CollectAll();  // once the exception has let go of its struct
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Jpeg)
