// UTF-8 routines shared by the text built-ins and by file, font, keyboard and digest code.
//
// Code point boundaries come from the lead byte alone: below 0x80 one byte, 11110xxx four,
// otherwise three when bit 5 is set, else two. Nothing else is validated, but no routine reads
// past the terminating NUL: a sequence cut short by it ends at the NUL, and its missing bytes
// decode as zero bits.
#pragma once

#include <cstdint>

// Bytes of the code point at text by its lead byte, cut short at the NUL (0 at the NUL).
int32_t UTF8_CharBytes(const char* text);
// Decodes the code point at the cursor and moves the cursor past it (never past the NUL; at
// the NUL it gives 0 and stays).
uint32_t UTF8_GetChar(const char** cursor);
// Decodes the code point at text without moving.
uint32_t UTF8_PeekChar(const char* text);
// Writes the 1-4 byte encoding of c at the cursor and advances it; the caller provides room.
// Bits above bit 20 are lost; surrogates are encoded like any other value.
void UTF8_PutChar(char** cursor, uint32_t c);
// Bytes UTF8_PutChar writes for c.
int32_t UTF8_EncodedBytes(uint32_t c);
// Bytes before the NUL that are not continuation bytes: the code point count of well-formed
// text.
int32_t UTF8_Length(const char* text);
// Compares code point by code point; stops at the first unequal pair, when a's code point is
// 0, or after n pairs (at least one); a's code point minus b's at the stop.
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// A whole comparison in which code points equal under lower-case mapping count as equal;
// a's code point minus b's (both before mapping) at the first pair that differs.
int32_t UTF8_CompareNoCase(const char* a, const char* b);
// The last code point equal to c1 or c2, walking back from the NUL; null when there is none.
const char* UTF8_FindLastOf(const char* text, char c1, char c2);

// A list of owned names for directory listings.
struct NameList {
    int32_t count = 0;
    char** items = nullptr;
};
// Appends a copy of name unless it is ".", ".." or already in the list (exact bytes).
void NameList_AddUnique(NameList* list, const char* name);
// Frees every name and the item array; the list is empty afterwards.
void NameList_Free(NameList* list);
