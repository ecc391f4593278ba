#include "runtime/variables.h"

#include <algorithm>
#include <cstring>

#include "runtime/context_vars.h"
#include "runtime/frame.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/str_hash_map.h"

int32_t g_InstanceVariableCount = 0;
BuiltinVariableEntry g_BuiltinVariables[BUILTIN_VARIABLE_MAX];

namespace {

constexpr int32_t kMapCapacity = 128;
constexpr int32_t kMapPresizeLimit = 1 << 16;
constexpr int32_t kNameGrowStep = 8;
// Upper bound for counts taken from game data: sizes beyond it are corrupt, not games.
constexpr int32_t kMaxNames = 1 << 24;
constexpr int32_t kBytecodeVersionWithUserTable = 15;

// ---- built-in variables ---------------------------------------------------------------------

int32_t s_builtinCount = 0;
// Keys borrow the entries' own name copies; emptied whenever those are freed.
CStrHashMap<int>* s_builtinMap = nullptr;

CStrHashMap<int>& BuiltinMap() {
    if (!s_builtinMap) s_builtinMap = new CStrHashMap<int>(kMapCapacity, CStrHashMap<int>::BORROW_KEYS);
    return *s_builtinMap;
}

void ReleaseBuiltins() {
    if (s_builtinMap) s_builtinMap->Clear();
    for (BuiltinVariableEntry& entry : g_BuiltinVariables) {
        MM_Free(entry.name);
        entry = BuiltinVariableEntry{};
    }
    s_builtinCount = 0;
}

// ---- name tables ------------------------------------------------------------------------------

// A growable array of owned name copies; a slot may be empty (null).
struct NameTable {
    int32_t capacity = 0;
    int32_t count = 0;
    char** items = nullptr;

    // Makes room for at least n slots (new slots empty); false when n is out of bounds.
    bool Reserve(int32_t n) {
        if (n < 0 || n > kMaxNames) return false;
        if (n <= capacity) return true;
        int32_t grown = (n + kNameGrowStep - 1) / kNameGrowStep * kNameGrowStep;
        void* block = MM_ReAlloc(items, sizeof(char*) * static_cast<size_t>(grown));
        if (!block) return false;
        items = static_cast<char**>(block);
        std::memset(items + capacity, 0, sizeof(char*) * static_cast<size_t>(grown - capacity));
        capacity = grown;
        return true;
    }
    // Stores a copy of name in slot (growing as needed) unless the slot holds a name already.
    bool Put(int32_t slot, const char* name) {
        if (!Reserve(slot + 1)) return false;
        if (!items[slot]) items[slot] = MM_StrDup(name);
        if (count < slot + 1) count = slot + 1;
        return true;
    }
    const char* At(int32_t slot) const { return slot >= 0 && slot < count ? items[slot] : nullptr; }
    void Free() {
        for (int32_t i = 0; i < count; ++i) MM_Free(items[i]);
        MM_Free(items);
        *this = NameTable{};
    }
};

NameTable s_userNames;                   // slot n names id 100000 + n
int32_t s_firstEmptyHint = 0;            // every user slot below this one holds a name
NameTable s_globalNames;                 // the compiled program's globals, in its order
NameTable s_oldNames;                    // the old-layout list: slot n names id 100000 + n
CStrHashMap<int>* s_oldIndex = nullptr;  // old-layout name -> first slot (keys borrowed from the list)
CStrHashMap<int>* s_nameMap = nullptr;   // user-variable name (own copy) -> id
bool s_tablesExist = false;
int32_t s_bytecodeVersion = 17;

CodeLocals* s_codeLocals = nullptr;
int32_t s_codeLocalsCount = 0;

CStrHashMap<int>& NameMap() {
    if (!s_nameMap) s_nameMap = new CStrHashMap<int>(kMapCapacity, CStrHashMap<int>::COPY_KEYS);
    return *s_nameMap;
}

CStrHashMap<int>& OldIndex() {
    if (!s_oldIndex) s_oldIndex = new CStrHashMap<int>(kMapCapacity, CStrHashMap<int>::BORROW_KEYS);
    return *s_oldIndex;
}

void ResetOldNames() {
    if (s_oldIndex) s_oldIndex->Clear();
    s_oldNames.Free();
}

// Puts name into old-layout slot and indexes it when it is the first slot of that name.
void PutOldName(int32_t slot, const char* name) {
    if (!s_oldNames.Put(slot, name)) return;
    const char* stored = s_oldNames.items[slot];
    const int* first = OldIndex().Find(stored);
    if (!first || *first > slot) OldIndex().Insert(stored, slot);
}

// Gives name a user slot: the table, its count and the name map.
void EnterUserName(int32_t slot, const char* name) {
    if (!s_userNames.Put(slot, name)) return;
    // A slot that already holds another name keeps it; the name map never gets two names
    // for one id.
    if (std::strcmp(s_userNames.items[slot], name) == 0) NameMap().Insert(name, USER_VARIABLE_BASE + slot);
}

void FreeCodeLocals(CodeLocals* entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = 0; j < entries[i].count; ++j) MM_Free(entries[i].names[j]);
        MM_Free(entries[i].names);
        MM_Free(entries[i].codeName);
    }
    MM_Free(entries);
}

int32_t ClampCount(int32_t n) {
    return n < 0 ? 0 : (n > kMaxNames ? kMaxNames : n);
}

}  // namespace

// ---- built-in variables ---------------------------------------------------------------------------

void Variable_BuiltIn_Begin() {
    ReleaseBuiltins();
    delete s_builtinMap;
    s_builtinMap = new CStrHashMap<int>(kMapCapacity, CStrHashMap<int>::BORROW_KEYS);
    g_InstanceVariableCount = 0;
}

void Variable_BuiltIn_EndInstanceGroups() { g_InstanceVariableCount = s_builtinCount; }

void Variable_BuiltIn_Init() {
    Variable_BuiltIn_Begin();
    ContextVars_RegisterInstanceContext();
    ContextVars_RegisterInstanceMisc();
    Variable_BuiltIn_EndInstanceGroups();
    ContextVars_RegisterScriptContext();
    ContextVars_RegisterEventAndSystem();
}

void Variable_BuiltIn_Add(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter) {
    if (s_builtinCount == BUILTIN_VARIABLE_MAX) {
        Runtime_MessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (!name) name = "";
    BuiltinVariableEntry& entry = g_BuiltinVariables[s_builtinCount];
    MM_Free(entry.name);
    entry.name = MM_StrDup(name);
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    BuiltinMap().Insert(entry.name, s_builtinCount);
    ++s_builtinCount;
}

int32_t Variable_BuiltIn_Find(const char* name) {
    if (!name || !s_builtinMap) return -1;
    // The map compares the text as well as the hash: a name that merely hashes like a
    // built-in's is not that built-in.
    const int* id = s_builtinMap->Find(name);
    return id ? *id : -1;
}

const char* Variable_BuiltIn_GetName(int32_t id) {
    if (id < 0 || id >= s_builtinCount) return "<unknown built-in variable>";
    return g_BuiltinVariables[id].name;
}

const BuiltinVariableEntry* Variable_BuiltIn_Get(int32_t id) {
    return id >= 0 && id < s_builtinCount ? &g_BuiltinVariables[id] : nullptr;
}

int32_t Variable_BuiltIn_Count() {
    return s_builtinCount;
}

void Variable_BuiltIn_Clear() {
    ReleaseBuiltins();
    Variable_Global_FreeFlags();
    g_InstanceVariableCount = 0;
}

void Variable_InitTables(int32_t globalCount, int32_t userCount) {
    s_globalNames.Free();
    s_userNames.Free();
    ResetOldNames();
    s_globalNames.Reserve(ClampCount(globalCount));
    s_userNames.Reserve(ClampCount(userCount));
    s_firstEmptyHint = 0;
    delete s_nameMap;
    s_nameMap = new CStrHashMap<int>(kMapCapacity, CStrHashMap<int>::COPY_KEYS);
    // Room for the game's own names at once, so the map does not grow while they go in (up to
    // a size any real game fits; past it, the map grows as names come).
    s_nameMap->Rehash(std::min(2 * (ClampCount(globalCount) + ClampCount(userCount)), kMapPresizeLimit));
    s_tablesExist = true;
    Runtime_ResetSharedObjects();
}

void Variable_FreeTables() {
    s_globalNames.Free();
    s_userNames.Free();
    ResetOldNames();
    delete s_oldIndex;
    s_oldIndex = nullptr;
    delete s_nameMap;
    s_nameMap = nullptr;
    s_firstEmptyHint = 0;
    FreeCodeLocals(s_codeLocals, s_codeLocalsCount);
    s_codeLocals = nullptr;
    s_codeLocalsCount = 0;
    s_tablesExist = false;
}

int32_t Variable_FindOrAdd(const char* name) {
    if (!name) return -1;
    if (const int* id = NameMap().Find(name)) return *id;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    int32_t slot = s_firstEmptyHint;
    while (slot < s_userNames.count && s_userNames.items[slot]) ++slot;
    s_firstEmptyHint = slot + 1;
    EnterUserName(slot, name);
    return USER_VARIABLE_BASE + slot;
}

int32_t Variable_FindOrAddListed(const char* name) {
    if (!name) return -1;
    // A name already on the global-name list was given its id by this routine, so the name
    // map (or the built-in map) answers for it with that id.
    if (const int* id = NameMap().Find(name); id && *id >= 0) return *id;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    const int32_t slot = s_userNames.count;
    EnterUserName(slot, name);
    return USER_VARIABLE_BASE + slot;
}

int32_t Variable_FindOrAddOld(const char* name) {
    if (!name) return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (const int* slot = OldIndex().Find(name)) return USER_VARIABLE_BASE + *slot;
    // A name that already has a user id keeps it: one id per name.
    if (const int* id = NameMap().Find(name); id && *id >= USER_VARIABLE_BASE) {
        PutOldName(*id - USER_VARIABLE_BASE, name);
        return *id;
    }
    // Appended past every slot either list uses, and entered in the user table and the name
    // map too, so that lookups by name and id know it.
    const int32_t slot = s_oldNames.count > s_userNames.count ? s_oldNames.count : s_userNames.count;
    PutOldName(slot, name);
    EnterUserName(slot, name);
    return USER_VARIABLE_BASE + slot;
}

int32_t Variable_Find(const char* name) {
    if (!name || !s_nameMap) return -1;
    const int* id = s_nameMap->Find(name);
    return id ? *id : -1;
}

int32_t Variable_FindByKind(const char* name, int32_t kind) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Variable_Find(name);
    return -1;
}

void Variable_AddName(const char* name, int32_t id) {
    if (!name) return;
    NameMap().Insert(name, id);
}

const char* Variable_GetName(int32_t id) {
    if (id < USER_VARIABLE_BASE) return Variable_BuiltIn_GetName(id);
    const int32_t slot = id - USER_VARIABLE_BASE;
    const NameTable& table = s_bytecodeVersion >= kBytecodeVersionWithUserTable ? s_userNames : s_oldNames;
    if (slot < table.count) return table.items[slot];
    return "<unknown variable>";
}

int32_t Variable_NameCount() {
    const NameTable& table = s_bytecodeVersion >= kBytecodeVersionWithUserTable ? s_userNames : s_oldNames;
    return table.count;
}

int32_t Variable_UserCount() {
    return s_userNames.count;
}

bool Variable_TablesExist() {
    return s_tablesExist;
}

void Variable_SetBytecodeVersion(int32_t version) {
    s_bytecodeVersion = version;
}

// ---- the compiled program's variable records ------------------------------------------------------

void Variable_BindCompiledGlobals(VariableRecord** records, int32_t globalCount, int32_t instanceCount) {
    Variable_InitTables(globalCount, instanceCount);
    if (!records) return;
    for (int32_t i = 0; i < globalCount && records[i]; ++i) {
        VariableRecord* record = records[i];
        if (!record->name) continue;
        record->id = Variable_FindOrAddListed(record->name);
        s_globalNames.Put(s_globalNames.count, record->name);
    }
}

void Variable_BindCompiledRest(VariableRecord** records, int32_t /*globalCount*/, int32_t instanceCount) {
    // The old-layout list starts with an empty slot for every instance variable and every
    // user id given so far, so that names appended to it never take an id already in use.
    ResetOldNames();
    const int32_t userCount = s_userNames.count;
    const int32_t slots = ClampCount(instanceCount > userCount ? instanceCount : userCount);
    if (s_oldNames.Reserve(slots)) s_oldNames.count = slots;
    if (!records) return;
    for (VariableRecord** p = records; *p; ++p) {
        VariableRecord* record = *p;
        if (!record->name) continue;
        if (record->id < USER_VARIABLE_BASE) {
            record->id = Variable_FindOrAddOld(record->name);
            continue;
        }
        const int32_t slot = record->id - USER_VARIABLE_BASE;
        if (slot >= kMaxNames) continue;
        PutOldName(slot, record->name);
        EnterUserName(slot, record->name);
    }
}

const char* Variable_GlobalName(int32_t position) {
    return s_globalNames.At(position);
}

int32_t Variable_GlobalNameCount() {
    return s_globalNames.count;
}

// ---- code locals ---------------------------------------------------------------------------------------

namespace {

// Bounds-checked little-endian reader over the list.
struct ListReader {
    const uint8_t* data;
    int64_t size;
    int64_t position = 0;

    bool Read32(uint32_t* out) {
        if (size - position < 4) return false;
        const uint8_t* p = data + position;
        *out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
        position += 4;
        return true;
    }
    int64_t Remaining() const { return size - position; }
};

// A copy of the NUL-terminated text at offset in the file (null for offset 0); false when the
// text does not lie wholly inside the file.
bool CopyFileText(const uint8_t* file, int64_t fileSize, uint32_t offset, char** out) {
    *out = nullptr;
    if (offset == 0) return true;
    if (!file || static_cast<int64_t>(offset) >= fileSize) return false;
    const void* end = std::memchr(file + offset, '\0', static_cast<size_t>(fileSize - offset));
    if (!end) return false;
    *out = MM_StrDup(reinterpret_cast<const char*>(file + offset));
    return true;
}

}  // namespace

bool Variable_ReadCodeLocals(const uint8_t* list, int64_t size, const uint8_t* file, int64_t fileSize) {
    if (!list || size < 0) return false;
    ListReader reader{list, size};
    uint32_t entryCount;
    if (!reader.Read32(&entryCount)) return false;
    // Every entry takes at least 8 bytes of the list.
    if (static_cast<int64_t>(entryCount) > reader.Remaining() / 8) return false;

    CodeLocals* entries = nullptr;
    if (entryCount > 0) {
        entries = static_cast<CodeLocals*>(MM_Alloc(sizeof(CodeLocals) * entryCount));
        std::memset(entries, 0, sizeof(CodeLocals) * entryCount);
    }
    bool ok = true;
    for (uint32_t i = 0; ok && i < entryCount; ++i) {
        CodeLocals& entry = entries[i];
        uint32_t localCount, nameOffset;
        ok = reader.Read32(&localCount) && reader.Read32(&nameOffset) &&
             static_cast<int64_t>(localCount) <= reader.Remaining() / 8 &&
             CopyFileText(file, fileSize, nameOffset, &entry.codeName);
        if (!ok) break;
        if (localCount > 0) {
            entry.names = static_cast<char**>(MM_Alloc(sizeof(char*) * localCount));
            std::memset(entry.names, 0, sizeof(char*) * localCount);
        }
        for (uint32_t j = 0; ok && j < localCount; ++j) {
            uint32_t unused, localName;
            ok = reader.Read32(&unused) && reader.Read32(&localName) &&
                 CopyFileText(file, fileSize, localName, &entry.names[j]);
            entry.count = static_cast<int32_t>(j) + 1;
        }
    }
    if (!ok) {
        FreeCodeLocals(entries, static_cast<int32_t>(entryCount));  // unread entries are zero
        return false;
    }
    FreeCodeLocals(s_codeLocals, s_codeLocalsCount);
    s_codeLocals = entries;
    s_codeLocalsCount = static_cast<int32_t>(entryCount);
    return true;
}

const CodeLocals* Variable_CodeLocals(int32_t* count) {
    if (count) *count = s_codeLocalsCount;
    return s_codeLocals;
}
