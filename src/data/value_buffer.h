// Values written into and read back from binary buffers (game saves use this form): a kind
// word, then the kind's payload through the buffer's typed writes.
#pragma once

#include "data/buffer.h"
#include "runtime/value.h"

// An array that contains itself (directly or deeper) writes its repeated occurrence as
// undefined, so the write always ends.
void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer);
// False when the bytes run out, an array count exceeds what the remaining bytes can hold or
// arrays nest too deeply; out then holds what was read so far (never a partial reference).
bool RValue_ReadFromBuffer(RValue* out, IBuffer* buffer);
