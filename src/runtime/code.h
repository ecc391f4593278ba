// Code objects: the runner's handle on one piece of game code (an event, a script body, a
// global-script initialiser, creation code, a timeline moment).
#pragma once

#include <cstdint>

#include "runtime/run_gate.h"
#include "runtime/value.h"

struct VXObjectBase;
struct FunctionRecord;

using EventFunction = void (*)(VXObjectBase* self, VXObjectBase* other);
using ScriptFunction = void (*)(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

// One compiled function: its compiled name, the native function and its own id record.
struct CompiledScriptEntry {
    const char* name;
    void* function;  // ScriptFunction for scripts and global scripts, EventFunction otherwise
    FunctionRecord* idRecord;
};

// Bytecode (or a debug entry's words) and the tables the VM prepares for it.
struct VMBuffer {
    int32_t size = 0;
    int32_t locals = 0;
    int32_t arguments = 0;
    const uint8_t* code = nullptr;
    void* prepared = nullptr;
    void* prepared2 = nullptr;
    bool ownsCode = false;  // false when the bytes lie in the loaded game-data image
    virtual ~VMBuffer();
    // Drops the VM's prepared tables.
    void FreePrepared();
};

struct CCode {
    CCode* next = nullptr;
    CCode* previous = nullptr;  // the list is doubly linked, so leaving it takes no walk
    int32_t kind = 1;
    const char* text = "";
    RValue constant;
    VMBuffer* bytecode = nullptr;
    VMBuffer* debugEntry = nullptr;
    const char* name = nullptr;
    int32_t index = 0;
    CompiledScriptEntry* compiledEntry = nullptr;
    bool keep = false;
    int32_t scriptFlag = 0;  // compiled: 1 for "zsc_Script"/"zsc_GlobalScript"; bytecode: start offset
    int32_t locals = 0;
    int32_t arguments = 0;
    int32_t codeFlags = 0;
    VXObjectBase* functionObject = nullptr;

    CCode(int32_t index, int32_t subkind = 0);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    VXObjectBase* GetFunctionObject();
};

CCode* Code_ListHead();
int32_t Code_ListCount();

// The index-ordered compiled-code table that the loader builds from the game data's names.
void Code_SetCompiledTable(CompiledScriptEntry* entries, int32_t count);
CompiledScriptEntry* Code_GetCompiledEntry(int32_t index);  // null outside the table
int32_t Code_GetCompiledCount();

// The game data's CODE chunk, as the loader keeps it for bytecode builds. Offsets are file
// offsets; every read is checked against the file image.
struct CodeChunkView {
    const uint8_t* file = nullptr;
    int64_t fileSize = 0;
    const uint8_t* entryOffsets = nullptr;  // count u32 file offsets, one per code entry
    int32_t count = 0;
    bool newLayout = true;  // bytecode version 15 or later
};
void Code_SetCodeChunk(const CodeChunkView* view);  // null: no entries kept
int32_t Code_GetEntryCount();
// The name of a code entry by its index in the game data (compiled builds: the compiled table's
// name); null outside the entries.
const char* Code_EntryName(int32_t index);
// Whether the game data had a CODE chunk at all (compiled builds keep no entries).
void Code_SetHasCodeChunk(bool hasCode);
bool Code_HasCodeChunk();
// Source texts and debug entries of the debug file come through Runtime_Debugger().

// Runtime code table for creation code of rooms and placed instances. The table owns the
// code objects it makes; Code_ClearTable deletes them.
int32_t Code_AddToTable(int32_t codeIndex, int32_t subkind);
CCode* Code_GetByIndex(int32_t position);  // null outside the table
int32_t Code_TableCount();
void Code_ClearTable();

// g_CodeExecutionEnabled: runtime/run_gate.h
extern bool g_CompiledCodeMode;

bool Code_Execute(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result, int flag);
bool Code_ExecuteOrError(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result, int flag);

// One run of bytecode: what the VM (VM_ExecuteCall) gets from code execution and from method calls.
struct VMCall {
    VXObjectBase* self;
    VXObjectBase* other;
    CCode* code;
    RValue* result;
    VXObjectBase* locals;      // null: the VM makes its own
    int32_t argc;
    RValue* args;              // contiguous
    RValue* argumentsObject;   // the arguments object of a method call, or null
    int flag;
};
