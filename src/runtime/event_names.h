// Readable event names for error texts.
#pragma once

#include <cstdint>

// Event names share one 512-byte buffer and key names one 64-byte buffer; a returned
// text stays valid until the next call of the same kind (main thread only). The mouse, Other
// and asynchronous names are constant texts.
const char* Event_GetName(int32_t type, int32_t subtype);
const char* Key_GetName(int32_t code);
const char* MouseEvent_GetName(int32_t subtype);
const char* OtherEvent_GetName(int32_t subtype);
const char* AsyncEvent_GetName(int32_t subtype);
