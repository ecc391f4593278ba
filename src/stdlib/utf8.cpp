#include "stdlib/utf8.h"

#include <cstring>

#include "platform/calendar.h"
#include "runtime/text.h"

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

int32_t BytesByLead(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) ? 3 : 2;
}

}  // namespace

int32_t UTF8_CharBytes(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (!p || p[0] == 0) return 0;
    const int32_t n = BytesByLead(p[0]);
    for (int32_t i = 1; i < n; ++i) {
        if (p[i] == 0) return i;
    }
    return n;
}

uint32_t UTF8_GetChar(const char** cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    const int32_t n = BytesByLead(p[0]);
    const int32_t available = UTF8_CharBytes(*cursor);
    // Bytes beyond the NUL count as zero bits.
    const uint32_t b1 = available > 1 ? p[1] : 0, b2 = available > 2 ? p[2] : 0, b3 = available > 3 ? p[3] : 0;
    uint32_t c = 0;
    switch (n) {
        case 1:
            c = p[0];
            break;
        case 2:
            c = ((p[0] & 0x1Fu) << 6) | (b1 & 0x3Fu);
            break;
        case 3:
            c = ((p[0] & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            break;
        default:
            c = ((p[0] & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
            break;
    }
    *cursor += available;
    return c;
}

uint32_t UTF8_PeekChar(const char* text) {
    return UTF8_GetChar(&text);
}

int32_t UTF8_EncodedBytes(uint32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return 4;
}

void UTF8_PutChar(char** cursor, uint32_t c) {
    unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
    if (c < 0x80) {
        p[0] = static_cast<unsigned char>(c);
        *cursor += 1;
    } else if (c < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
        p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        *cursor += 2;
    } else if (c < 0x10000) {
        p[0] = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
        p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        *cursor += 3;
    } else {
        p[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
        p[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        p[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        *cursor += 4;
    }
}

int32_t UTF8_Length(const char* text) {
    if (!text) return 0;
    int32_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (!IsContinuation(*p)) ++count;
    }
    return count;
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
    uint32_t ca = 0, cb = 0;
    int32_t pairs = 0;
    do {
        ca = UTF8_GetChar(&a);
        cb = UTF8_GetChar(&b);
        ++pairs;
    } while (ca == cb && ca != 0 && pairs < n);
    return static_cast<int32_t>(ca - cb);
}

int32_t UTF8_CompareNoCase(const char* a, const char* b) {
    for (;;) {
        const uint32_t ca = UTF8_GetChar(&a);
        const uint32_t cb = UTF8_GetChar(&b);
        if (ca != cb && Platform_ToLowerWide(ca) != Platform_ToLowerWide(cb)) return static_cast<int32_t>(ca - cb);
        if (ca == 0) return static_cast<int32_t>(ca - cb);
    }
}

const char* UTF8_FindLastOf(const char* text, char c1, char c2) {
    if (!text) return nullptr;
    const char* p = text + std::strlen(text);
    while (p > text) {
        --p;
        while (p > text && IsContinuation(static_cast<unsigned char>(*p))) --p;
        const uint32_t c = UTF8_PeekChar(p);
        if (c == static_cast<unsigned char>(c1) || c == static_cast<unsigned char>(c2)) return p;
    }
    return nullptr;
}

void NameList_AddUnique(NameList* list, const char* name) {
    if (!list || !name) return;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    for (int32_t i = 0; i < list->count; ++i) {
        if (std::strcmp(list->items[i], name) == 0) return;
    }
    char** grown = static_cast<char**>(MemAlloc(sizeof(char*) * static_cast<size_t>(list->count + 1)));
    if (!grown) return;
    if (list->count > 0) std::memcpy(grown, list->items, sizeof(char*) * static_cast<size_t>(list->count));
    grown[list->count] = MemStrDup(name);
    if (list->items) MemFree(list->items);
    list->items = grown;
    ++list->count;
}

void NameList_Free(NameList* list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) MemFree(list->items[i]);
    if (list->items) MemFree(list->items);
    list->items = nullptr;
    list->count = 0;
}
