// Texture-page entry references: the values sprite_get_texture and its kin hand to scripts. A
// script value is a number, so a reference is only ever followed after it has been found among
// the entries handed out; any other value names no entry.
#pragma once

#include <cstdint>

struct TPageEntry;

// Values at or below this are texture-page ids, never references.
constexpr int64_t TPAGE_REFERENCE_MIN = 16385;

// The value scripts receive for the entry; the entry becomes a valid reference from now on.
int64_t TPageEntry_MakeReference(TPageEntry* entry);
// The entry a value refers to, or null when it is not a live reference.
TPageEntry* TPageEntry_FromReference(int64_t value);
// The entry is going away (its resource is freed): references to it stop resolving.
void TPageEntry_DropReference(const TPageEntry* entry);
