// The names of one kind of asset by index, with a hash from name to index. The modules whose
// tables lie above this one (objects, rooms, paths and timelines; sequences and curves; particle
// systems) keep their kind's names here as they load, add, rename and delete assets, so that
// finding any asset by name reads data of this module.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/str_hash_map.h"

// A copy of a name in a block of its own (null for null): the text a table of names owns.
std::unique_ptr<char[]> AssetName_Copy(const char* name);

class AssetNameTable {
public:
    AssetNameTable() = default;
    AssetNameTable(const AssetNameTable&) = delete;
    AssetNameTable& operator=(const AssetNameTable&) = delete;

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
        std::unique_ptr<char[]> name;  // null: no name
        bool filled = false;
    };
    void Unindex(int32_t index);

    std::vector<Slot> slots_;
    // Name -> the lowest filled slot carrying it (low 32 bits) and how many slots carry it (high
    // 32 bits). The key is that lowest slot's own text, so a table of names costs one block a
    // name, and emptying it frees those blocks and one array.
    CStrHashMap<int64_t> byName_{128, CStrHashMap<int64_t>::BORROW_KEYS};
};
