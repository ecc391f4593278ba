// The compiled layer's registries. Every compiled function (script, global script, object
// event, room creation code) registers itself under its compiled name; variable and function
// records register themselves and are bound to ids when the game data loads. At load the
// runner builds the index-ordered code table from the names the game data gives its code
// entries, so no positional table is kept by hand anywhere.
#pragma once

#include <cstdint>

#include "runtime/code.h"
#include "runtime/frame.h"

enum class CompiledKind : uint8_t { Script, GlobalScript, Event, RoomCreation };

struct CompiledFunctionInfo {
    const char* name;
    void* function;
    FunctionRecord* idRecord;
    CompiledKind kind;
};

// Registration (from static initialisers; duplicate names keep the first and are reported by
// Compiled_Duplicates). The registry keeps the name itself, which lives as long as the program
// (the compiled name's literal).
void Compiled_Register(const char* name, void* function, FunctionRecord* idRecord, CompiledKind kind);
void Compiled_RegisterVariable(VariableRecord* record, bool global);
void Compiled_RegisterFunctionRecord(FunctionRecord* record);

const CompiledFunctionInfo* Compiled_Find(const char* name);
int32_t Compiled_Count();
// The registered function at an index of registration order (null outside 0..count-1).
const CompiledFunctionInfo* Compiled_At(int32_t index);

// The variable records in binding order (globals first, each group by name) and the function
// records, both null-terminated, plus the number of global records.
VariableRecord** Compiled_VariableRecords();
int32_t Compiled_GlobalVariableCount();
FunctionRecord** Compiled_FunctionRecords();

// Building the code table and the check for names registered twice: compiled_table.h (kept
// apart so that compiled code, which includes this header, does not parse <string> and <vector>).

// Counts the code tables built: each loaded game is one generation, and what compiled functions
// keep for a game (their statics) starts again in the next.
// (Read by every statics access of compiled code: a plain global, counted by the table builder.)
extern uint32_t g_CompiledGeneration;
inline uint32_t Compiled_Generation() { return g_CompiledGeneration; }

// Binds every function record to `Function_Find` of its name (-1 when unknown), and every
// compiled function's own id record to its script id.
void Compiled_BindFunctionRecords(CompiledScriptEntry* table, int32_t count);

struct CompiledRegistrar {
    CompiledRegistrar(const char* name, void* function, FunctionRecord* idRecord, CompiledKind kind) {
        Compiled_Register(name, function, idRecord, kind);
    }
};
struct VariableRecordRegistrar {
    VariableRecordRegistrar(VariableRecord* record, bool global) { Compiled_RegisterVariable(record, global); }
};
struct FunctionRecordRegistrar {
    explicit FunctionRecordRegistrar(FunctionRecord* record) { Compiled_RegisterFunctionRecord(record); }
};
