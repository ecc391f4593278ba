#include "runtime/asset_names.h"

#include <algorithm>

void AssetNameTable::Unindex(int32_t index) {
    Slot& slot = slots_[static_cast<size_t>(index)];
    if (!slot.filled || !slot.named) return;
    auto it = byName_.find(slot.name);
    if (it == byName_.end()) return;
    std::vector<int32_t>& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), index), list.end());
    if (list.empty()) byName_.erase(it);
}

void AssetNameTable::Set(int32_t index, const char* name) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= slots_.size()) slots_.resize(static_cast<size_t>(index) + 1);
    Unindex(index);
    Slot& slot = slots_[static_cast<size_t>(index)];
    slot.filled = true;
    slot.named = name != nullptr;
    slot.name = name ? name : "";
    if (!slot.named) return;
    std::vector<int32_t>& list = byName_[slot.name];
    list.insert(std::lower_bound(list.begin(), list.end(), index), index);
}

void AssetNameTable::Erase(int32_t index) {
    if (!Has(index)) return;
    Unindex(index);
    slots_[static_cast<size_t>(index)] = Slot{};
}

void AssetNameTable::Clear() {
    slots_.clear();
    byName_.clear();
}

bool AssetNameTable::Has(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < slots_.size() && slots_[static_cast<size_t>(index)].filled;
}

const char* AssetNameTable::Name(int32_t index) const {
    if (!Has(index)) return nullptr;
    const Slot& slot = slots_[static_cast<size_t>(index)];
    return slot.named ? slot.name.c_str() : nullptr;
}

int32_t AssetNameTable::Find(const char* name) const {
    if (!name) return -1;
    auto it = byName_.find(name);
    return it == byName_.end() ? -1 : it->second.front();
}
