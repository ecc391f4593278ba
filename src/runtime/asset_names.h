// The names of one kind of asset by index, with a hash from name to index. The modules whose
// tables lie above this one (objects, rooms, paths and timelines; sequences and curves; particle
// systems) keep their kind's names here as they load, add, rename and delete assets, so that
// finding any asset by name reads data of this module.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class AssetNameTable {
public:
    // The slot holds an asset named `name` (null: an asset without a name, never found by name).
    void Set(int32_t index, const char* name);
    // The slot holds no asset any more.
    void Erase(int32_t index);
    void Clear();

    bool Has(int32_t index) const;
    // The name of a filled slot; null for an empty slot or an asset without a name.
    const char* Name(int32_t index) const;
    // The lowest filled slot with exactly that name, else -1.
    int32_t Find(const char* name) const;

private:
    struct Slot {
        std::string name;
        bool filled = false;
        bool named = false;
    };
    void Unindex(int32_t index);

    std::vector<Slot> slots_;
    std::unordered_map<std::string, std::vector<int32_t>> byName_;  // ascending slots per name
};
