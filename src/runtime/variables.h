// Variable names and ids. Ids 0..499 are built-in variables (access treats 0..9999 as
// built-in ids); 100000+n is user variable n. One id per name for the whole run.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;
struct VariableRecord;

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;
constexpr int32_t USER_VARIABLE_BASE = 100000;
constexpr int32_t BUILTIN_ID_LIMIT = 10000;
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;  // 0x80000000: no index written

using BuiltinVarGetter = bool (*)(VXObjectBase* self, int32_t arrayIndex, RValue* out);
using BuiltinVarSetter = bool (*)(VXObjectBase* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariableEntry {
    char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
    bool canSet;
};

extern int32_t g_InstanceVariableCount;
// The built-in variable table, indexed by id (entries at Variable_BuiltIn_Count() and above are
// empty). Read directly by variable access; changed only through the functions below.
extern BuiltinVariableEntry g_BuiltinVariables[BUILTIN_VARIABLE_MAX];

// Registration of the built-in variables, in the fixed order. Variable_BuiltIn_Begin empties the
// table; then each module adds its own groups, called in id order by the start-up
// (Runner_RegisterBuiltinVariables):
//   instance position and sprite (world/instance_vars.h), async_load and event_data
//   (ContextVars_RegisterInstanceContext), physics (stdlib/world_vars.h),
//   ContextVars_RegisterInstanceMisc, layer and sequence (world), Variable_BuiltIn_EndInstanceGroups,
//   ContextVars_RegisterScriptContext, room .. current_second (stdlib/world_vars.h),
//   ContextVars_RegisterEventAndSystem, then the os, rollback and wallpaper variables (host).
void Variable_BuiltIn_Begin();
// The variables added so far are the instance variables (g_InstanceVariableCount).
void Variable_BuiltIn_EndInstanceGroups();
// The runtime's own groups alone, in their order (a table without the world's variables).
void Variable_BuiltIn_Init();
void Variable_BuiltIn_Add(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter);
int32_t Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_GetName(int32_t id);
const BuiltinVariableEntry* Variable_BuiltIn_Get(int32_t id);  // null outside the table
int32_t Variable_BuiltIn_Count();
void Variable_BuiltIn_Clear();

void Variable_InitTables(int32_t globalCount, int32_t userCount);
int32_t Variable_FindOrAdd(const char* name);
int32_t Variable_FindOrAddListed(const char* name);
int32_t Variable_FindOrAddOld(const char* name);
int32_t Variable_Find(const char* name);
int32_t Variable_FindByKind(const char* name, int32_t kind);
void Variable_AddName(const char* name, int32_t id);
const char* Variable_GetName(int32_t id);
int32_t Variable_UserCount();
// Positions in the user-variable name list that Variable_GetName reads (id - 100000).
int32_t Variable_NameCount();
bool Variable_TablesExist();  // the variable-name table exists (errors become exceptions)
// Frees the user-variable table, the name map, the global-name and old-layout lists and the
// code-locals table; the tables no longer exist afterwards (shutdown, and tests).
void Variable_FreeTables();

// Game files of bytecode version 15 and later name user ids through the user table.
void Variable_SetBytecodeVersion(int32_t version);

// Binding of the compiled program's variable records: before the chunks (globals) and after.
void Variable_BindCompiledGlobals(VariableRecord** records, int32_t globalCount, int32_t instanceCount);
void Variable_BindCompiledRest(VariableRecord** records, int32_t globalCount, int32_t instanceCount);
const char* Variable_GlobalName(int32_t position);
int32_t Variable_GlobalNameCount();

struct CodeLocals {
    char* codeName;
    int32_t count;
    char** names;
};
// Reads the code-locals list of the function chunk; the string offsets index `file`. A list
// that runs past its size or names text outside the file fails and leaves the table as it was.
bool Variable_ReadCodeLocals(const uint8_t* list, int64_t size, const uint8_t* file, int64_t fileSize);
const CodeLocals* Variable_CodeLocals(int32_t* count);
