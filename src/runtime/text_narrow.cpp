/*
 * Measures the text, allocates one byte per unit plus the NUL, then masks each unit: 0x0141
 * becomes 0x41, the letter A.
 */
#include "runtime/text_narrow.h"

#include <cstddef>

#include "runtime/memory_manager.h"

char* String_WideToNarrow(const char16_t* text) {
    size_t length = 0;
    if (text) {
        while (text[length] != 0) ++length;
    }
    auto* out = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    if (!out) return nullptr;
    for (size_t k = 0; k < length; ++k) out[k] = static_cast<char>(text[k] & 0xFFu);
    out[length] = '\0';
    return out;
}
