/*
 * Registers built-in functions by name and gives each an index that serves as its id. Two parallel
 * arrays grow together, one with the full entries and one with what a call reads, so a change to
 * one usually needs its match in the other. Lookups by name use a map that is brought up to date
 * only when a lookup happens. Entries are not removed singly, so an id holds until Function_Clear
 * drops the whole table.
 */
#include "runtime/function_table.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "runtime/call.h"
#include "runtime/memory_manager.h"
#include "runtime/script.h"
#include "runtime/services.h"

BuiltinFunctionEntry* g_FunctionEntries = nullptr;
BuiltinCallEntry* g_FunctionCalls = nullptr;
int32_t g_FunctionEntryCount = 0;

namespace {

constexpr int32_t kGrowStep = 500;
constexpr const char* kTableSource = "Files/Code/Code_Function";

int32_t s_capacity = 0;

// Name to index of the first entry registered under it. Keys point into the entries: the index
// follows entries added since it was made, and is made again when the table has moved or been
// cleared.
std::unordered_map<std::string_view, int32_t> s_builtinIndex;
const BuiltinFunctionEntry* s_indexedEntries = nullptr;
int32_t s_indexedCount = 0;

// Index of the first built-in registered under exactly this name, or -1.
int32_t FindBuiltin(const char* name) {
    // The map's keys view names stored inside the entries, so a moved table leaves them pointing
    // at memory it no longer owns, and the map has to start over.
    if (s_indexedEntries != g_FunctionEntries || s_indexedCount > g_FunctionEntryCount) {
        s_builtinIndex.clear();
        s_indexedEntries = g_FunctionEntries;
        s_indexedCount = 0;
    }
    // emplace keeps an existing key, so with the same name at indexes 3 and 7 the lookup gives 3.
    for (; s_indexedCount < g_FunctionEntryCount; ++s_indexedCount)
        s_builtinIndex.emplace(g_FunctionEntries[s_indexedCount].Name(), s_indexedCount);
    const auto found = s_builtinIndex.find(name);
    return found == s_builtinIndex.end() ? -1 : found->second;
}

}  // namespace

void Function_Add(const char* name, BuiltinFunction function, int32_t argumentCount) {
    if (!name) name = "";
    if (g_FunctionEntryCount == s_capacity) {
        const int32_t capacity = s_capacity + kGrowStep;
        void* grownCalls = MemoryManager::ReAlloc(g_FunctionCalls, sizeof(BuiltinCallEntry) * static_cast<size_t>(capacity),
                                                  kTableSource, __LINE__);
        if (!grownCalls) return;  // out of memory: the table keeps what it has
        g_FunctionCalls = static_cast<BuiltinCallEntry*>(grownCalls);
        void* grown = MemoryManager::ReAlloc(g_FunctionEntries, sizeof(BuiltinFunctionEntry) * static_cast<size_t>(capacity),
                                             kTableSource, __LINE__);
        // g_FunctionCalls has already grown, but s_capacity still holds the old size, so the next
        // Function_Add tries both arrays again.
        if (!grown) return;
        g_FunctionEntries = static_cast<BuiltinFunctionEntry*>(grown);
        s_capacity = capacity;
        // The call entries name the fields where they are now.
        for (int32_t i = 0; i < g_FunctionEntryCount; ++i) g_FunctionCalls[i].name = g_FunctionEntries[i].name;
    }
    BuiltinFunctionEntry& entry = g_FunctionEntries[g_FunctionEntryCount];
    BuiltinCallEntry& call = g_FunctionCalls[g_FunctionEntryCount];
    ++g_FunctionEntryCount;
    const size_t length = std::strlen(name);
    // The terminator needs a byte too: 63 characters still fit, while 64 are cut to 63 here and
    // kept in full in longName.
    if (length < static_cast<size_t>(FUNCTION_NAME_FIELD)) {
        std::memcpy(entry.name, name, length + 1);
        entry.longName = nullptr;
    } else {
        // The field keeps a cut copy for display; lookups use the full text.
        std::memcpy(entry.name, name, FUNCTION_NAME_FIELD - 1);
        entry.name[FUNCTION_NAME_FIELD - 1] = '\0';
        entry.longName = MemoryManager::StrDup(name, kTableSource, __LINE__);
    }
    entry.function = function;
    entry.argumentCount = argumentCount;
    entry.reserved = -1;
    call.function = function;
    call.pointerFunction = nullptr;
    // Points into the entry itself, which is why growth has to renew it; for a long name this is
    // the cut copy.
    call.name = entry.name;
    call.directMinimum = function ? argumentCount : INT32_MAX;
    call.reserved = 0;
}

void Function_AddGroup(const BuiltinDef* defs, int32_t count) {
    if (!defs) return;
    for (int32_t i = 0; i < count; ++i) {
        // The index the new entry will get. If the count has not moved after the call, the table
        // could not grow and there is no entry to complete.
        const int32_t before = g_FunctionEntryCount;
        Function_Add(defs[i].name, defs[i].function, defs[i].argumentCount);
        // Only beside the implementation it stands for.
        if (g_FunctionEntryCount > before && defs[i].function)
            g_FunctionCalls[before].pointerFunction = defs[i].pointerFunction;
    }
}

// A script hides an extension function of the same name, and either hides a built-in. Script 7
// gives 100007 and extension function 3 gives 500003. On failure outId receives -1.
bool Function_Find(const char* name, int32_t* outId) {
    int32_t id = -1;
    bool found = false;
    if (name && name[0] != '\0') {
        const int32_t script = Script_FindIndexByName(name);
        if (script >= 0) {
            id = SCRIPT_ID_BASE + script;
        } else if (int32_t extension = Runtime_Services().extensionFind ? Runtime_Services().extensionFind(name) : -1; extension >= 0) {
            id = EXTENSION_ID_BASE + extension;
        } else {
            id = FindBuiltin(name);
        }
        found = id >= 0;
    }
    if (outId) *outId = id;
    return found;
}

void Function_GetEntry(int32_t index, BuiltinFunctionEntry** outEntry, BuiltinFunction* outFunction,
                       int32_t* outArgumentCount) {
    // An index outside the table leaves the outputs as they were, so a caller must preset them to
    // notice.
    if (index < 0 || index >= g_FunctionEntryCount) return;
    BuiltinFunctionEntry* entry = &g_FunctionEntries[index];
    if (outEntry) *outEntry = entry;
    if (outFunction) *outFunction = entry->function;
    if (outArgumentCount) *outArgumentCount = entry->argumentCount;
}

// Only the first entry of that name changes, and its index stays, so later calls by index reach
// the new function. An unknown name is ignored.
void Function_Replace(const char* name, BuiltinFunction function) {
    if (!name) return;
    const int32_t index = FindBuiltin(name);
    if (index >= 0) {
        BuiltinFunctionEntry& entry = g_FunctionEntries[index];
        entry.function = function;
        BuiltinCallEntry& call = g_FunctionCalls[index];
        call.function = function;
        call.directMinimum = function ? entry.argumentCount : INT32_MAX;
        call.pointerFunction = nullptr;
    }
}

void Function_Clear() {
    for (int32_t i = 0; i < g_FunctionEntryCount; ++i) MemoryManager::Free(const_cast<char*>(g_FunctionEntries[i].longName));
    MemoryManager::Free(g_FunctionEntries);
    MemoryManager::Free(g_FunctionCalls);
    g_FunctionEntries = nullptr;
    g_FunctionCalls = nullptr;
    g_FunctionEntryCount = 0;
    s_capacity = 0;
    // Without this reset a new table at the same address could pass FindBuiltin's check and be
    // searched with old keys.
    s_builtinIndex.clear();
    s_indexedEntries = nullptr;
    s_indexedCount = 0;
    // Method values made for built-in numbers name entries that are gone.
    Call_ResetCaches();
}

int32_t Function_GetCount() {
    return g_FunctionEntryCount;
}

int32_t Function_GetCapacity() {
    return s_capacity;
}

