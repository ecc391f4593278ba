// Mesa's driver is unloaded when the last GL window goes; the blocks it keeps for the process
// (its shader compiler's among them) would then be reported by LeakSanitizer with no module to
// name. Keeping every loaded library of the driver mapped (by the path it was loaded from) leaves
// them reachable. Call it once a GL context exists.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace testsupport {

inline int PinIfGraphicsDriver(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && name[0] &&
        (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") || std::strstr(name, "libGLX_mesa") ||
         std::strstr(name, "libglapi") || std::strstr(name, "libgallium")))
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

inline void PinGraphicsDriver() {
    dl_iterate_phdr(PinIfGraphicsDriver, nullptr);
}

}  // namespace testsupport
