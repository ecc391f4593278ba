// Scripts: the table of the game's named functions (the SCPT chunk), their binding to
// compiled functions or bytecode, the global-script initialisers and lookups.
#pragma once

#include <cstdint>

struct CCode;
struct CompiledScriptEntry;
struct VXObjectBase;

struct CScript {
    CCode* code = nullptr;
    CompiledScriptEntry* compiledEntry = nullptr;
    VXObjectBase* functionObject = nullptr;
    int32_t codeIndex = 0;  // bit 31: constructor
    const char* name = nullptr;
    int32_t extra = 0;
    char* sourceText = nullptr;  // builds without code: the text at the entry's second offset

    virtual ~CScript();
    bool IsConstructor() const { return (static_cast<uint32_t>(codeIndex) & 0x80000000u) != 0; }
    bool Prepare();
    CCode* GetCode() const { return code; }
};

// An additional named code entry appended after the SCPT scripts.
struct AdditionalCodeEntry {
    const char* name;
    int32_t codeIndex;
    int32_t extra;
};

// The game-data image that string offsets point into (set by the loader).
void Script_SetFileImage(const uint8_t* file, int64_t size);
void Script_SetAdditionalEntries(const AdditionalCodeEntry* entries, int32_t count);
void Script_SetHasCodeChunk(bool hasCode);

void Script_Init();
bool Script_Load(const uint8_t* payload, int64_t size);
bool Script_Prepare(const int32_t* globalCodeIndices, int32_t globalCount);
void Script_Free();
int32_t Script_GetCount();
CScript* Script_GetByIndex(int32_t index);
bool Script_IsValidIndex(int32_t indexOrId);
int32_t Script_FindIndexByName(const char* name);
int32_t Script_FindIdByName(const char* name);
const char* Script_GetName(int32_t indexOrId);
CScript* Script_FindByFunction(const void* function);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
int32_t Script_GlobalCodeCount();
