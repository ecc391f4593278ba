// A library whose initialiser has C++ linkage (the runner looks up its C++ name too).
#include "zanther_extension.h"

static int s_calls;
static size_t s_size;

void VXExtensionInitialise(const VXRunnerInterface*, size_t size) {
    ++s_calls;
    s_size = size;
}

extern "C" double mangled_initialised() { return s_calls * 1000.0 + static_cast<double>(s_size); }
