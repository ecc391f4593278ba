/*
 * Maps asset indices to names and names back to the lowest index that carries them. Slots own the
 * text and the hash only borrows it, so each change must fix the hash before the text it points to
 * is freed. Set and Erase do this through Unindex, which keeps a count of the slots sharing a
 * name.
 */
#include "runtime/asset_names.h"

#include <cstring>

namespace {

// Lowest 5 with count 2 packs to 0x0000000200000005. The unsigned cast keeps a sign from spreading
// into the count.
int64_t Pack(int32_t lowest, int64_t count) { return (count << 32) | static_cast<uint32_t>(lowest); }
int32_t LowestOf(int64_t packed) { return static_cast<int32_t>(static_cast<uint32_t>(packed)); }
int64_t CountOf(int64_t packed) { return packed >> 32; }

}  // namespace

std::unique_ptr<char[]> AssetName_Copy(const char* name) {
    if (!name) return nullptr;
    const size_t length = std::strlen(name) + 1;
    std::unique_ptr<char[]> copy(new char[length]);
    std::memcpy(copy.get(), name, length);
    return copy;
}

// Takes a filled, named slot out of the index. When other slots share the name and this one was
// the lowest, the next lowest takes over the entry (and lends it its text).
void AssetNameTable::Unindex(int32_t index) {
    const Slot& slot = slots_[static_cast<size_t>(index)];
    if (!slot.filled || !slot.name) return;
    auto* entry = byName_.FindEntry(slot.name.get());
    if (!entry) return;
    const int64_t count = CountOf(entry->value);
    if (count <= 1) {
        byName_.RemoveEntry(entry);
        return;
    }
    int32_t lowest = LowestOf(entry->value);
    if (lowest == index) {
        // Nothing below the old lowest can match, so the scan starts after it. With a name in
        // slots 2, 5 and 9, removing 2 finds 5 and leaves count 2; removing 9 skips the scan.
        for (size_t i = static_cast<size_t>(index) + 1; i < slots_.size(); ++i) {
            const Slot& other = slots_[i];
            if (other.filled && other.name && std::strcmp(other.name.get(), slot.name.get()) == 0) {
                lowest = static_cast<int32_t>(i);
                // The text is equal, so the entry keeps its place in the hash; only the owner of
                // the key changes.
                entry->key = other.name.get();
                break;
            }
        }
    }
    entry->value = Pack(lowest, count - 1);
}

void AssetNameTable::Set(int32_t index, const char* name) {
    if (index < 0) return;
    // Growing moves the slots but not the text blocks they own, so the borrowed keys stay valid.
    if (static_cast<size_t>(index) >= slots_.size()) slots_.resize(static_cast<size_t>(index) + 1);
    // Copied first: the name may be this slot's own, which goes next.
    std::unique_ptr<char[]> copy = AssetName_Copy(name);
    Unindex(index);
    Slot& slot = slots_[static_cast<size_t>(index)];
    slot.filled = true;
    slot.name = std::move(copy);
    if (!slot.name) return;
    if (auto* entry = byName_.FindEntry(slot.name.get())) {
        int32_t lowest = LowestOf(entry->value);
        if (index < lowest) {
            lowest = index;
            // The new lowest slot must lend the key too: adding the name at 3 when 7 had it gives
            // lowest 3, count 2.
            entry->key = slot.name.get();
        }
        entry->value = Pack(lowest, CountOf(entry->value) + 1);
    } else {
        byName_.Insert(slot.name.get(), Pack(index, 1));
    }
}

void AssetNameTable::Erase(int32_t index) {
    if (!Has(index)) return;
    // Must come before the reset, which frees the name that Unindex looks up.
    Unindex(index);
    slots_[static_cast<size_t>(index)] = Slot{};
}

void AssetNameTable::Clear() {
    // The hash goes first because its keys point into the slots' text.
    byName_.Release();
    slots_.clear();
}

bool AssetNameTable::Has(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < slots_.size() && slots_[static_cast<size_t>(index)].filled;
}

const char* AssetNameTable::Name(int32_t index) const {
    if (!Has(index)) return nullptr;
    return slots_[static_cast<size_t>(index)].name.get();
}

int32_t AssetNameTable::Find(const char* name) const {
    if (!name) return -1;
    const int64_t* found = byName_.Find(name);
    return found ? LowestOf(*found) : -1;
}
