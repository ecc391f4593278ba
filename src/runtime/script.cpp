/*
 * Builds the script table from the SCPT chunk plus a list of additional entries, ties each record
 * to its code, and answers lookups by index, id, name, function or code index. The file image and
 * additional entries have to be set before Script_Load, which reads both. Script_Prepare comes
 * after the load: it binds code to the records first and then runs the global code, which may
 * already call scripts. The table owns its records and name copies, so pointers handed out by the
 * lookups last until the table is next cleared.
 */
#include "runtime/script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "runtime/text.h"
#include "runtime/debugger_upcalls.h"

namespace {

// Clears the top bit of a code index, so 0x80000005 names entry 5.
constexpr uint32_t kIndexMask = 0x7FFFFFFFu;
constexpr char kScriptPrefix[] = "zsc_Script_";
// Must equal the prefix's length without its NUL, since Script_GetName skips this many characters.
constexpr size_t kScriptPrefixLength = 11;

// Two parallel arrays of count entries; a zero offset in the chunk leaves both null at that index.
struct ScriptTable {
    CScript** records = nullptr;
    char** names = nullptr;  // tracked copies; records point at them
    int32_t count = 0;
};
ScriptTable s_scripts;

// Name to index of the table above, made at the first lookup after the table changed; a name
// held twice finds its last index. Keys point into the table's name copies.
std::unordered_map<std::string_view, int32_t> s_scriptIndex;
// Has to drop whenever the table changes, because the map's keys point at name copies that may
// have been freed.
bool s_scriptIndexValid = false;

int32_t IndexOfName(const char* name) {
    if (!s_scriptIndexValid) {
        s_scriptIndex.clear();
        s_scriptIndex.reserve(static_cast<size_t>(s_scripts.count));
        // Ascending order lets a later duplicate overwrite an earlier one: a name at 2 and 7 maps
        // to 7.
        for (int32_t i = 0; i < s_scripts.count; ++i)
            if (const char* stored = s_scripts.names[i]) s_scriptIndex[stored] = i;
        s_scriptIndexValid = true;
    }
    const auto found = s_scriptIndex.find(name);
    return found == s_scriptIndex.end() ? -1 : found->second;
}

struct GlobalCodeTable {
    CCode** items = nullptr;
    int32_t count = 0;
};
GlobalCodeTable s_globalCode;

// Borrowed, not copied: the image has to stay in memory while Script_Load reads it.
const uint8_t* s_file = nullptr;
int64_t s_fileSize = 0;
const AdditionalCodeEntry* s_additional = nullptr;
int32_t s_additionalCount = 0;

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    // Copying bytes allows offsets that are not multiples of four.
    std::memcpy(&v, p, 4);
    return v;
}

// The NUL-terminated string at a file offset; false when it does not end inside the file.
bool StringAt(uint32_t offset, const char** out) {
    *out = nullptr;
    // Offset 0 stands for no string, which succeeds with a null result.
    if (offset == 0) return true;
    if (!s_file || static_cast<int64_t>(offset) >= s_fileSize) return false;
    // The search covers just the bytes left in the file, so an unterminated string at the end is
    // refused.
    if (!std::memchr(s_file + offset, 0, static_cast<size_t>(s_fileSize - offset))) return false;
    *out = reinterpret_cast<const char*>(s_file + offset);
    return true;
}

char* CopyName(const char* name) { return name ? MM_StrDup(name) : nullptr; }

// Deletes every record and name copy and both arrays; the call caches refer to the records.
void ClearScriptTable() {
    for (int32_t i = 0; i < s_scripts.count; ++i) {
        delete s_scripts.records[i];
        if (s_scripts.names[i]) MM_Free(s_scripts.names[i]);
    }
    if (s_scripts.records) MM_Free(s_scripts.records);
    if (s_scripts.names) MM_Free(s_scripts.names);
    s_scripts = ScriptTable{};
    s_scriptIndex.clear();
    s_scriptIndexValid = false;
    Call_ResetCaches();
}

void ClearGlobalCode() {
    // Entries that an early stop in Script_Prepare left null are harmless to delete.
    for (int32_t i = 0; i < s_globalCode.count; ++i) delete s_globalCode.items[i];
    if (s_globalCode.items) MM_Free(s_globalCode.items);
    s_globalCode = GlobalCodeTable{};
}

// Returns false so that a check can log and fail in one statement.
bool ReportBadPayload(const char* what, int64_t value) {
    g_ReleaseConsole->Output("SCPT chunk: %s (%lld)\n", what, static_cast<long long>(value));
    return false;
}

// One SCPT entry, read and checked against the file image.
struct EntryImage {
    const char* name;
    uint32_t second;         // the code index, or the offset of the script's text
    const char* sourceText;  // builds without code: the text at that offset
};

bool ReadEntry(uint32_t offset, bool codeIndexForm, EntryImage* out) {
    // Widened to 64 bits before adding, so an offset near 2^32 cannot wrap past the check. An
    // entry takes 8 bytes: at offset 92 it just fits a 100-byte file.
    if (!s_file || static_cast<int64_t>(offset) + 8 > s_fileSize)
        return ReportBadPayload("script entry lies outside the game data", offset);
    const uint8_t* p = s_file + offset;
    if (!StringAt(ReadU32(p), &out->name))
        return ReportBadPayload("script name lies outside the game data", ReadU32(p));
    out->second = ReadU32(p + 4);
    out->sourceText = nullptr;
    // In the code index form the second word is not an offset, so it is not checked as one.
    if (!codeIndexForm && !StringAt(out->second, &out->sourceText))
        return ReportBadPayload("script text lies outside the game data", out->second);
    return true;
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------

CScript::~CScript() {
    // The record owns its code object and text; its name is freed by ClearScriptTable through the
    // names array.
    delete code;
    code = nullptr;
    if (sourceText) MM_Free(sourceText);
    sourceText = nullptr;
}

// Binds the record to its code. Compiled mode looks up a table entry by the masked index and makes
// no CCode; otherwise a CCode is built from the unmasked index. False makes Script_Prepare report
// an error and stop.
bool CScript::Prepare() {
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(codeIndex) & kIndexMask);
    if (g_CompiledCodeMode) {
        compiledEntry = Code_GetCompiledEntry(index);
        // A code index outside the compiled table names no code at all.
        return compiledEntry != nullptr;
    }
    if (Code_GetEntryCount() <= 0) return false;
    // Dropping the earlier object lets Prepare run again without leaking it.
    delete code;
    code = new CCode(codeIndex);
    return true;
}

// ---- Loading ---------------------------------------------------------------------------------

void Script_SetFileImage(const uint8_t* file, int64_t size) {
    s_file = file;
    s_fileSize = file && size > 0 ? size : 0;
}

// Keeps just the pointer, so the array must still exist when Script_Load reads it. A null array or
// a count below 1 means no additional entries.
void Script_SetAdditionalEntries(const AdditionalCodeEntry* entries, int32_t count) {
    s_additional = entries;
    s_additionalCount = entries && count > 0 ? count : 0;
}

void Script_SetHasCodeChunk(bool hasCode) { Code_SetHasCodeChunk(hasCode); }

void Script_Init() {
    g_StartupConsole->Output("Script_Init called with Script_Main_number %d\n", s_scripts.count);
    if (s_scripts.records) ClearScriptTable();
}

// The payload is a 32-bit count followed by that many file offsets. Chunk scripts take indices 0
// to n - 1 and additional entries follow: with 3 in the chunk and 2 additional, the latter get 3
// and 4.
bool Script_Load(const uint8_t* payload, int64_t size) {
    if (!payload || size < 4) return ReportBadPayload("payload too short", size);
    const uint32_t n = ReadU32(payload);
    // The count takes 4 bytes and each offset 4 more, so 10 scripts need 44 bytes.
    if (4 + static_cast<int64_t>(n) * 4 > size) return ReportBadPayload("entry list longer than the chunk", n);
    if (static_cast<int64_t>(n) + s_additionalCount > 0x7FFFFFFF) return ReportBadPayload("too many scripts", n);

    // Check every entry before the table changes, so a corrupt chunk leaves it as it was.
    const bool codeIndexForm = g_CompiledCodeMode || Code_HasCodeChunk();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t offset = ReadU32(payload + 4 + static_cast<size_t>(i) * 4);
        EntryImage entry;
        if (offset != 0 && !ReadEntry(offset, codeIndexForm, &entry)) return false;
    }

    ClearScriptTable();
    const int32_t total = static_cast<int32_t>(n) + s_additionalCount;
    if (total > 0) {
        s_scripts.records = static_cast<CScript**>(MM_Alloc(static_cast<size_t>(total) * sizeof(CScript*)));
        s_scripts.names = static_cast<char**>(MM_Alloc(static_cast<size_t>(total) * sizeof(char*)));
        if (!s_scripts.records || !s_scripts.names) {
            // The count is still 0 here, so this frees whichever array was obtained and touches no
            // entries.
            ClearScriptTable();
            return ReportBadPayload("no memory for the script table", total);
        }
    }
    s_scripts.count = total;

    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t offset = ReadU32(payload + 4 + static_cast<size_t>(i) * 4);
        // An empty entry still uses up its index, so the scripts after it keep their numbers.
        if (offset == 0) continue;
        EntryImage entry;
        // The result can be ignored: the first pass already accepted this same offset.
        ReadEntry(offset, codeIndexForm, &entry);
        auto* record = new CScript();
        char* name = CopyName(entry.name);
        // Record and names array share one copy, which is freed once, through the array.
        record->name = name;
        if (codeIndexForm) {
            record->codeIndex = static_cast<int32_t>(entry.second);
        } else {
            record->sourceText = CopyName(entry.sourceText);
        }
        s_scripts.records[i] = record;
        s_scripts.names[i] = name;
    }
    for (int32_t j = 0; j < s_additionalCount; ++j) {
        const AdditionalCodeEntry& e = s_additional[j];
        auto* record = new CScript();
        char* name = CopyName(e.name);
        record->name = name;
        record->codeIndex = e.codeIndex;
        record->extra = e.extra;
        s_scripts.records[static_cast<int32_t>(n) + j] = record;
        s_scripts.names[static_cast<int32_t>(n) + j] = name;
    }
    s_scriptIndexValid = false;
    return true;
}

namespace {
}

// Returns false at the first script that cannot be bound, before any global code runs. Global code
// that asks for the game to end is not a failure.
bool Script_Prepare(const int32_t* globalCodeIndices, int32_t globalCount) {
    // Function objects' shared prototype, with its text conversion.
    if (VXObjectBase* prototype = Method_GetPrototype()) {
        // The test keeps a conversion that is already there, so a second call does not replace it.
        if (!prototype->HasMember("toString"))
            prototype->PutObject("toString", JS_NewNativeFunction(Method_ToString, 0, false),
                                 ATTR_CONFIGURABLE | ATTR_WRITABLE);
        if (!prototype->getOwnHook) prototype->getOwnHook = JS_GetOwnProperty;
    }

    for (int32_t i = 0; i < s_scripts.count; ++i) {
        CScript* record = s_scripts.records[i];
        // Empty entries are skipped, not treated as errors.
        if (!record || record->Prepare()) continue;
        char text[1024];
        std::snprintf(text, sizeof(text), "COMPILATION ERROR in Script: %s\n%s", record->name ? record->name : "",
                      "");
        // Passed as an argument, so a percent sign in a script name is not read as a format.
        Runtime_ReportError("%s", text);
        return false;
    }

    // Scripts have their code now: a debugger asked to be waited for connects here.
    if (auto wait = Runtime_Debugger().beforeGlobalInit) wait();
    ClearGlobalCode();
    if (globalCodeIndices && globalCount > 0) {
        s_globalCode.items = static_cast<CCode**>(MM_Alloc(static_cast<size_t>(globalCount) * sizeof(CCode*)));
        if (!s_globalCode.items) return false;
        // Set before the loop so that ClearGlobalCode reaches whatever was made, even if the loop
        // stops early.
        s_globalCode.count = globalCount;
        // Tested before each item: if the second of four requests the game's end, items 2 and 3
        // are never created and the count stays 4.
        for (int32_t i = 0; i < globalCount && g_PendingRoom != ROOM_CODE_END_GAME; ++i) {
            CCode* code = new CCode(globalCodeIndices[i]);
            // Stored before it runs, so the table already owns the object during execution.
            s_globalCode.items[i] = code;
            RValue result;
            Code_ExecuteOrError(g_GlobalObject, g_GlobalObject, code, &result, 0);
        }
    }
    return true;
}

void Script_Free() {
    // Logged first, since clearing sets both counts to zero.
    g_StartupConsole->Output("Script_Free called with %d and global %d\n", s_scripts.count, s_globalCode.count);
    ClearScriptTable();
    ClearGlobalCode();
}

// ---- Lookups ---------------------------------------------------------------------------------

int32_t Script_GetCount() { return s_scripts.count; }

// Null means either an index out of range or an empty entry, so callers must test the result.
CScript* Script_GetByIndex(int32_t index) {
    if (index < 0 || index >= s_scripts.count) return nullptr;
    return s_scripts.records[index];
}

// Takes a plain index or an id: SCRIPT_ID_BASE + 4 and 4 both test entry 4. Negative values fail
// in the lookup.
bool Script_IsValidIndex(int32_t indexOrId) {
    if (indexOrId >= SCRIPT_ID_BASE) indexOrId -= SCRIPT_ID_BASE;
    return Script_GetByIndex(indexOrId) != nullptr;
}

int32_t Script_FindIndexByName(const char* name) {
    if (!name) return -1;
    return IndexOfName(name);
}

int32_t Script_FindIdByName(const char* name) {
    if (!name) return -1;
    char compiled[1024];
    std::snprintf(compiled, sizeof(compiled), "zsc_Script_%s", name);
    // The later of the two names' entries, as a scan from the end would meet it first.
    const int32_t i = std::max(IndexOfName(compiled), IndexOfName(name));
    // A missing name gives -1, which loses to any real index: with 12 and -1 the id is
    // SCRIPT_ID_BASE + 12. The result is negative only when both names are missing.
    return i < 0 ? -1 : i + SCRIPT_ID_BASE;
}

// The result is never null, and points into the table's own copy, so it must not be freed or kept
// across a reload.
const char* Script_GetName(int32_t indexOrId) {
    if (!Script_IsValidIndex(indexOrId)) return "<undefined>";
    if (indexOrId >= SCRIPT_ID_BASE) indexOrId -= SCRIPT_ID_BASE;
    const char* stored = s_scripts.names[indexOrId];
    if (!stored) return "<undefined>";
    // A stored "zsc_Script_move" is returned as "move", by pointing past the prefix in the same
    // string.
    if (std::strncmp(stored, kScriptPrefix, kScriptPrefixLength) == 0) return stored + kScriptPrefixLength;
    return stored;
}

// Finds records only after Prepare has run in compiled mode, because that is what fills
// compiledEntry.
CScript* Script_FindByFunction(const void* function) {
    if (!function) return nullptr;
    for (int32_t i = 0; i < s_scripts.count; ++i) {
        CScript* record = s_scripts.records[i];
        if (record && record->compiledEntry && record->compiledEntry->function == function) return record;
    }
    return nullptr;
}

// Expects an index with the top bit already clear for compiled records, whose own index is masked
// before comparing. When several records share a code index the lowest script index wins, unlike
// the name lookup.
CScript* Script_FindByCodeIndex(int32_t codeIndex) {
    for (int32_t i = 0; i < s_scripts.count; ++i) {
        CScript* record = s_scripts.records[i];
        if (!record) continue;
        if (record->code) {
            if (record->code->index == codeIndex) return record;
        } else if (static_cast<int32_t>(static_cast<uint32_t>(record->codeIndex) & kIndexMask) == codeIndex &&
                   record->compiledEntry) {
            // Compiled builds make no code objects; the record's own code index names its code.
            return record;
        }
    }
    return nullptr;
}

// Counts the items requested at the last Script_Prepare, including those an early stop left
// without code.
int32_t Script_GlobalCodeCount() { return s_globalCode.count; }
