// Narrowing of UTF-16 text to bytes: each 16-bit unit keeps only its low byte (no UTF-8
// encoding), so characters above U+00FF are cut.
#pragma once

// A NUL-terminated copy from the memory manager; the caller frees it with
// MemoryManager::Free. Null text gives an empty string; null only if the allocation fails.
char* String_WideToNarrow(const char16_t* text);
