// What the harnesses of file formats read through built-ins share: the runner's built-in table
// over quiet consoles, calls by name, and a private save area to put the input in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "host/builtin_groups.h"
#include "platform/files.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "tests/fuzz/loader_support.h"

namespace fuzz {

// A root set for the collector, as the game data makes one: a global object holding the root
// container, and every object that exists already kept. Without it the structs the readers make
// and the exception of each script error would pile up run after run. (Named apart from
// loader_support's MakeRootSet: programs that link both would otherwise hold two bodies of one
// function, and which one a call reached was up to the compiler.)
inline void MakeBuiltinsRootSet() {
    if (GCRoots_Get()) return;
    GC_SetNewObjectGeneration(4);
    auto* roots = new GCObjectContainer();
    GCRoots_SetContainer(roots);
    VXObjectBase* global = Variable_Global_CreateObject(0);
    global->PutObject("ObjectContainer", roots);
    GC_SetNewObjectGeneration(0);
    GC_Generation(4).AddRemembered(global);
    auto* keeper = new GCObjectContainer();
    ObjectRegistryState& registry = ObjectRegistry();
    for (int32_t slot = 0; slot < registry.capacity; ++slot)
        if (registry.slots[slot] && registry.slots[slot] != keeper) keeper->Add(registry.slots[slot]);
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GC_Generation(g).AddRemembered(keeper);
    GC_SetHeadless(false);
}

// Registers the built-ins once (script errors become exceptions).
inline void Builtins() {
    static const bool ready = [] {
        QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);
        if (Function_GetCount() == 0) InitZSCFunctions();
        MakeBuiltinsRootSet();
        return true;
    }();
    (void)ready;
}

inline RValue Text(const std::string& text) {
    RValue value;
    RValue_SetString(&value, text.data(), static_cast<int32_t>(text.size()));
    return value;
}

// Calls the named built-in; a script error gives undefined.
inline RValue Call(const char* name, std::vector<RValue> args = {}) {
    Builtins();
    RValue result;
    // The table is searched name by name, so each name's index is kept (while the table stays as it is).
    static std::unordered_map<std::string, int32_t> indices;
    static int32_t tableSize = -1;
    if (tableSize != Function_GetCount()) {
        indices.clear();
        tableSize = Function_GetCount();
    }
    auto found = indices.find(name);
    if (found == indices.end()) {
        int32_t id = -1;
        if (!Function_Find(name, &id)) {  // a harness naming a built-in the runner lacks
            std::fprintf(stderr, "no built-in %s\n", name);
            std::abort();
        }
        found = indices.emplace(name, id).first;
    }
    const int32_t index = found->second;
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    try {
        Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(args.size()), index, pointers.data());
    } catch (const VXZSCException&) {
        result = RValue();
        result.kind = KIND_UNDEFINED;
    }
    return result;
}

// The end of a run as the end of a frame: the values that live until then are freed, and the
// structs and arrays the readers made are collected now and then (a whole collection per run
// would be most of the run's time).
inline void CollectNowAndThen() {
    Scratch_Reset();
    static int32_t runs = 0;
    if (++runs % 64 == 0) GC_CollectAll();
}

// A real or bool result's number; -1 for any other kind.
inline double Real(const RValue& value) {
    return value.Kind() == KIND_REAL || value.Kind() == KIND_BOOL ? value.real : -1.0;
}

// A fresh folder of this process made the save area (and the program folder); its path ends in '/'.
inline const std::string& SaveArea(const char* harness) {
    static const std::string folder = [harness] {
        const std::filesystem::path path = fuzz::ScratchFolder() /
                                           ("zanther_fuzz_" + std::string(harness) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(path / "save");
        return (path / "save").string() + "/";
    }();
    Files_SetSaveFolder(folder.c_str());
    Files_SetProgramFolder(folder.c_str());
    return folder;
}

// Writes the bytes to a file of the save area.
inline void WriteSaveFile(const std::string& folder, const char* name, const uint8_t* data, size_t size) {
    if (std::FILE* f = std::fopen((folder + name).c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace fuzz
