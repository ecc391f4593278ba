// The input phases' walk over the live instances of the objects that have an event: as the
// world's event pass (instances made after `pass` and dead ones skipped, the next instance
// taken before the current one runs), but over a reused copy of the object list, so that a
// frame's input events allocate nothing once the copies have grown.
#pragma once

#include <cstdint>

struct CInstance;

void Devices_ForEachListed(int32_t type, int32_t subtype, int64_t pass, void (*fire)(CInstance*, void*), void* user);
