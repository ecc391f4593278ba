// Fuzz harness of the PNG decoder: any input decodes or is refused; a crash, a read past the
// input, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/image_decode.h"
#include "render/qiof.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/variables.h"

namespace {

DummyConsole s_quiet;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        g_DebugConsole = &s_quiet;
        g_ReleaseConsole = &s_quiet;
        Variable_InitTables(0, 0);  // script errors become exceptions
        g_TextureGlobalScale = 2;
        return true;
    }();
    (void)ready;
    if (size > (1u << 24)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    int32_t w = -1, h = -1;
    uint8_t* p = ReadPNG_Decode(data, n, &w, &h, true);
    ReadPNG_GetSize(data, n, &w, &h);
    std::free(p);
    return 0;
}
