/*
 * Collects the compiled functions, variable records and function records that register themselves,
 * and turns them into the lists and the code table used at load. Registration only appends; the
 * variable and function lists are built on first request and built again after a later
 * registration. Compiled_BuildCodeTable then matches the game data's code names against the
 * registered functions by name, and Compiled_BindFunctionRecords writes ids into the records. All
 * of it shares one registry, so pointers returned from here stay good only until the vector behind
 * them changes.
 */
#include "runtime/compiled_table.h"

#include <algorithm>
#include <cstring>

#include "runtime/function_table.h"
#include "runtime/str_hash_map.h"

namespace {

struct Registry {
    // Registration order. Other members refer to an element by index, because a push_back may move
    // the elements.
    std::vector<CompiledFunctionInfo> functions;
    // Name to index in `functions`: the keys are the registered names themselves (compiled
    // names live as long as the program), so a lookup by a name's text copies nothing.
    CStrHashMap<int32_t> byName{4096, CStrHashMap<int32_t>::BORROW_KEYS};
    // One copy for each refused registration: a name registered three times is listed twice.
    std::vector<std::string> duplicates;
    std::vector<std::pair<VariableRecord*, bool>> variables;
    std::vector<FunctionRecord*> functionRecords;
    // False whenever variableList and globalCount may lag behind `variables`.
    bool variablesSorted = false;
    std::vector<VariableRecord*> variableList;  // null-terminated, binding order
    int32_t globalCount = 0;
    std::vector<FunctionRecord*> functionList;  // null-terminated
    std::vector<CompiledScriptEntry> codeTable;
};

// Static initialisers of every translation unit register here, so the registry must exist
// before any of them runs and outlive them all.
Registry& Reg() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

void Compiled_Register(const char* name, void* function, FunctionRecord* idRecord, CompiledKind kind) {
    Registry& r = Reg();
    // The first registration wins; the function and id record of a later one are dropped and only
    // its name is noted.
    if (r.byName.Find(name)) {
        r.duplicates.emplace_back(name);
        return;
    }
    // The size is read before the push_back below, so it is the index the new element will get: 0
    // for the first function, 1 for the second.
    r.byName.Insert(name, static_cast<int32_t>(r.functions.size()));
    r.functions.push_back({name, function, idRecord, kind});
}

void Compiled_RegisterVariable(VariableRecord* record, bool global) {
    Registry& r = Reg();
    r.variables.emplace_back(record, global);
    r.variablesSorted = false;
}

void Compiled_RegisterFunctionRecord(FunctionRecord* record) {
    Registry& r = Reg();
    r.functionRecords.push_back(record);
    // Empty marks the list as not built. A built list holds at least its null terminator, so it
    // can't be mistaken for this state.
    r.functionList.clear();
}

const CompiledFunctionInfo* Compiled_Find(const char* name) {
    Registry& r = Reg();
    const int32_t* index = r.byName.Find(name);
    // The pointer leads into the vector, so a later Compiled_Register may leave it dangling.
    return index ? &r.functions[static_cast<size_t>(*index)] : nullptr;
}

int32_t Compiled_Count() { return static_cast<int32_t>(Reg().functions.size()); }

const CompiledFunctionInfo* Compiled_At(int32_t index) {
    const Registry& r = Reg();
    return index >= 0 && static_cast<size_t>(index) < r.functions.size() ? &r.functions[static_cast<size_t>(index)]
                                                                           : nullptr;
}

std::vector<std::string> Compiled_Duplicates() { return Reg().duplicates; }

namespace {
// Sorts a copy, so `variables` keeps its registration order. For example, b (not global), z
// (global) and a (not global) give z, a, b, null and a globalCount of 1.
void SortVariables() {
    Registry& r = Reg();
    if (r.variablesSorted) return;
    std::vector<std::pair<VariableRecord*, bool>> sorted = r.variables;
    // Stable, so records with the same name and the same global flag stay in registration order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second;  // globals first
        // strcmp compares bytes, so "Z" sorts before "a".
        return std::strcmp(a.first->name, b.first->name) < 0;
    });
    r.variableList.clear();
    r.globalCount = 0;
    for (auto& [record, global] : sorted) {
        r.variableList.push_back(record);
        if (global) ++r.globalCount;
    }
    r.variableList.push_back(nullptr);
    r.variablesSorted = true;
}
}  // namespace

VariableRecord** Compiled_VariableRecords() {
    SortVariables();
    return Reg().variableList.data();
}

int32_t Compiled_GlobalVariableCount() {
    SortVariables();
    return Reg().globalCount;
}

FunctionRecord** Compiled_FunctionRecords() {
    Registry& r = Reg();
    if (r.functionList.empty()) {
        r.functionList = r.functionRecords;
        r.functionList.push_back(nullptr);
    }
    return r.functionList.data();
}

CompiledScriptEntry* Compiled_BuildCodeTable(const char* const* codeNames, int32_t count,
                                             std::vector<std::string>* missing) {
    Registry& r = Reg();
    ++g_CompiledGeneration;
    // Drops the previous table, so pointers into it end here. A count of zero or less gives an
    // empty table, and the loop below does not run.
    r.codeTable.assign(static_cast<size_t>(count > 0 ? count : 0), CompiledScriptEntry{nullptr, nullptr, nullptr});
    for (int32_t i = 0; i < count; ++i) {
        const char* name = codeNames[i];
        CompiledScriptEntry& entry = r.codeTable[static_cast<size_t>(i)];
        entry.name = name;
        // A code entry without a name keeps three null members and is not reported as missing.
        if (!name) continue;
        if (const CompiledFunctionInfo* info = Compiled_Find(name)) {
            // Swaps the caller's string for the registered name, which lives as long as the
            // program. An unmatched entry goes on pointing at the caller's string.
            entry.name = info->name;
            entry.function = info->function;
            entry.idRecord = info->idRecord;
        } else if (missing) {
            missing->emplace_back(name);
        }
    }
    return r.codeTable.data();
}

// 0 until the first table is built; the first build makes it 1.
uint32_t g_CompiledGeneration = 0;

void Compiled_BindFunctionRecords(CompiledScriptEntry* table, int32_t count) {
    for (FunctionRecord** p = Compiled_FunctionRecords(); *p; ++p) {
        // The result of Function_Find is not looked at here, so this preset is what marks an
        // unknown name.
        int32_t id = -1;
        Function_Find((*p)->name, &id);
        (*p)->id = id;
    }
    // Runs after the loop above, so a record reached by both loops ends with the id found under
    // its entry's name.
    for (int32_t i = 0; i < count; ++i) {
        CompiledScriptEntry& entry = table[i];
        if (!entry.idRecord || !entry.name) continue;
        int32_t id = -1;
        // Unlike the first loop, a failed search or an id of 0 or less leaves the record's id as
        // it was.
        if (Function_Find(entry.name, &id) && id > 0) entry.idRecord->id = id;
    }
}
