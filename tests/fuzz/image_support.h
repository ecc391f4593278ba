// Shared set-up of the image decoder harnesses: quiet consoles, script errors as exceptions.
#pragma once

#include <cstdint>

#include "render/image_decode.h"
#include "runtime/console.h"
#include "runtime/variables.h"

namespace fuzz {

inline void PrepareImageDecoders() {
    static const bool ready = [] {
        static DummyConsole quiet;
        g_DebugConsole = &quiet;
        g_ReleaseConsole = &quiet;
        Variable_InitTables(0, 0);
        g_TextureGlobalScale = 2;
        return true;
    }();
    (void)ready;
}

}  // namespace fuzz
