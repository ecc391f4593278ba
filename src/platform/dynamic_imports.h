// Libraries a module opens itself the first time it needs them, instead of the runner linking
// them (every start-up would then map and relocate them, and most games never use them), and the
// functions it takes from them into a table of function pointers.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// A function taken from a library by name: its address is copied into `slot`, the
// function-pointer variable of the module's table.
struct DynamicSymbol {
    const char* name;
    void* slot;
};

// One library (by the absolute path of its runtime file) and the functions taken from it.
struct DynamicImport {
    const char* path;
    std::vector<DynamicSymbol> symbols;
};

class CDynamicImports {
public:
    // The libraries are opened in this order: one that another needs comes first.
    explicit CDynamicImports(std::vector<DynamicImport> libraries);

    // The first call (on any thread; others wait for it) opens every library and fills every
    // slot. True when all of them opened and every function was found; otherwise false with
    // "<library path>: <the loader's reason>" in *failure (when given), the same answer on every
    // later call: a library that is missing stays missing. The slots are written only when every
    // function was found; the libraries stay open for the life of the process.
    bool Load(std::string* failure);
    bool Loaded() const { return m_loaded.load(std::memory_order_acquire); }

    // Test seam (a test cannot take a system library away): library `index` is opened from `path`
    // (null: its own path again) and the next Load opens everything anew.
    void SetPathForTest(size_t index, const char* path);

private:
    // "" when every library opened and every slot is filled, else the failure.
    std::string Open();

    std::vector<DynamicImport> m_libraries;
    std::vector<std::string> m_paths;
    std::mutex m_mutex;
    bool m_tried = false;
    std::string m_failure;
    std::atomic<bool> m_loaded{false};
};
