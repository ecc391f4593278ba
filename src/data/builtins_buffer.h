// The buffer built-ins, registered in the "Buffers.." start-up group.
#pragma once

void Buffer_RegisterBuiltins();
