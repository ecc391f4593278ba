/*
 * Keeps the set of entry addresses handed to scripts. A number coming back is only compared with
 * that set, never followed here, so TPageEntry_DropReference has to run before an entry's memory
 * is freed or reused.
 */
#include "render/tpage_handles.h"

#include <unordered_set>

#include "render/tpage_entry.h"

namespace {

std::unordered_set<const TPageEntry*>& Live() {
    static std::unordered_set<const TPageEntry*> live;
    return live;
}

}  // namespace

int64_t TPageEntry_MakeReference(TPageEntry* entry) {
    if (!entry) return -1;
    Live().insert(entry);
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(entry));
}

TPageEntry* TPageEntry_FromReference(int64_t value) {
    if (value < TPAGE_REFERENCE_MIN) return nullptr;
    auto* entry = reinterpret_cast<TPageEntry*>(static_cast<intptr_t>(value));
    return Live().count(entry) ? entry : nullptr;
}

void TPageEntry_DropReference(const TPageEntry* entry) {
    Live().erase(entry);
}
