// The buffer table's own built-ins, registered first in the "Buffers.." start-up group (the
// surface and vertex-buffer transfers follow from render/buffer_surface.h, then the asynchronous
// ones of buffer_async.h).
#pragma once

void Buffer_RegisterBuiltins();
