/*
 * Builds runnable code objects from one of two sources, a table of compiled functions or the
 * bytecode chunk of a loaded game file, and runs them. A loader hands over the table or chunk
 * first; Code_AddToTable then creates a CCode per entry and returns its position, which
 * Code_GetByIndex takes back. Each CCode also links itself into a global list until its destructor
 * runs. Code_Execute goes by what the constructor stored: it calls a compiled function, passes
 * bytecode to the VM or copies out a constant. Bytecode and names from the chunk are pointers into
 * the game file, so that memory must outlive the code objects.
 */
#include "runtime/code.h"

#include <cstring>

#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/vm.h"
#include "runtime/debugger_upcalls.h"

// Picks the source a CCode is built from. The constructor reads it once per object, whereas
// Code_Execute looks at the object's own fields, so it has to be right before the table is filled.
bool g_CompiledCodeMode = true;

namespace {

CCode* s_listHead = nullptr;
int32_t s_listCount = 0;

CompiledScriptEntry* s_compiledTable = nullptr;
int32_t s_compiledCount = 0;

CodeChunkView s_codeChunk;
bool s_hasCodeChunk = false;

struct RuntimeCodeTable {
    CCode** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
RuntimeCodeTable s_table;

// Splits a code index: the low 31 bits are the entry number and the top bit is kept as a flag.
// 0x80000005 gives index 5 and codeFlags 0x80000000.
constexpr uint32_t kIndexMask = 0x7FFFFFFFu;

bool HasPrefix(const char* text, const char* prefix, size_t length) {
    return text && std::strncmp(text, prefix, length) == 0;
}

// Copies byte by byte because offsets in the file need not be 4-aligned.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A NUL-terminated string at a file offset, or null when it does not end inside the file.
const char* StringAt(const CodeChunkView& view, uint32_t offset) {
    if (offset == 0 || static_cast<int64_t>(offset) >= view.fileSize) return nullptr;
    const void* end = std::memchr(view.file + offset, 0, static_cast<size_t>(view.fileSize - offset));
    return end ? reinterpret_cast<const char*>(view.file + offset) : nullptr;
}

}  // namespace

// ---- VM buffers ------------------------------------------------------------------------------

void VMBuffer::FreePrepared() {
    // Both pointers are cleared afterwards, so a second call, such as the destructor's after an
    // explicit one, does nothing.
    if (prepared || prepared2) VM_FreePrepared(this);
    prepared = nullptr;
    prepared2 = nullptr;
}

VMBuffer::~VMBuffer() {
    FreePrepared();
    // Bytecode that points into the game file is not owned and must not reach MM_Free.
    if (ownsCode && code) MM_Free(const_cast<uint8_t*>(code));
    code = nullptr;
}

// ---- Code objects ----------------------------------------------------------------------------

const char* Code_EntryName(int32_t index) {
    // Finds a name without building a CCode. In bytecode mode it follows two offsets: the entry
    // list gives the entry's place, and the entry's first word gives the string's place. Each is
    // checked against the file size, and a failure returns null.
    if (index < 0) return nullptr;
    if (g_CompiledCodeMode) {
        const CompiledScriptEntry* entry = Code_GetCompiledEntry(index);
        return entry ? entry->name : nullptr;
    }
    const CodeChunkView& view = s_codeChunk;
    if (index >= view.count || !view.entryOffsets) return nullptr;
    const int64_t entryAt = ReadU32(view.entryOffsets + static_cast<size_t>(index) * 4);
    if (entryAt == 0 || entryAt + 4 > view.fileSize) return nullptr;
    return StringAt(view, ReadU32(view.file + entryAt));
}

CCode::CCode(int32_t codeIndex, int32_t subkind) {
    const uint32_t raw = static_cast<uint32_t>(codeIndex);
    index = static_cast<int32_t>(raw & kIndexMask);
    codeFlags = static_cast<int32_t>(raw & ~kIndexMask);

    if (g_CompiledCodeMode) {
        compiledEntry = Code_GetCompiledEntry(index);
        if (compiledEntry) {
            name = compiledEntry->name;
            // This flag chooses the signature Code_Execute casts the function to: five parameters
            // for a script, two for an event. A name with neither prefix is called as an event.
            scriptFlag = (HasPrefix(name, "zsc_Script", 10) || HasPrefix(name, "zsc_GlobalScript", 16)) ? 1 : 0;
        }
        text = "";
    } else if (index < s_codeChunk.count) {
        const CodeChunkView& view = s_codeChunk;
        text = Runtime_Debugger().codeSource ? Runtime_Debugger().codeSource(index) : nullptr;
        auto* buffer = new VMBuffer();
        bytecode = buffer;
        const uint32_t entry = ReadU32(view.entryOffsets + static_cast<size_t>(index) * 4);
        const int64_t entryAt = entry;
        // The new layout has name, length, two 16-bit counts, code offset and script flag, 20
        // bytes in all. The old one has only name and length, with the bytecode straight after.
        const int64_t headerBytes = view.newLayout ? 20 : 8;
        if (entry == 0 || entryAt + headerBytes > view.fileSize) {
            g_ReleaseConsole->Output("Code entry %d lies outside the game data\n", index);
        } else {
            const uint8_t* p = view.file + entryAt;
            name = StringAt(view, ReadU32(p));
            const uint32_t length = ReadU32(p + 4);
            // The argument word's position gives the code flags in both layouts.
            if (entryAt + 12 <= view.fileSize) {
                uint16_t argumentWord;
                std::memcpy(&argumentWord, p + 10, 2);
                // The top three bits are flags and the low 13 the argument count: 0x2003 gives
                // flag value 1 and, in the new layout, 3 arguments.
                codeFlags |= argumentWord >> 13;
                if (view.newLayout) {
                    uint16_t localCount;
                    std::memcpy(&localCount, p + 8, 2);
                    locals = localCount;
                    arguments = argumentWord & 0x1FFF;
                }
            }
            int64_t codeAt;
            if (view.newLayout) {
                int32_t relative;
                std::memcpy(&relative, p + 12, 4);
                // The offset counts from its own field, 12 bytes into the entry, and may be
                // negative: an entry at 1000 with -512 has its code at 500. The 64-bit sum cannot
                // wrap before the range check below.
                codeAt = entryAt + 12 + relative;
                scriptFlag = static_cast<int32_t>(ReadU32(p + 16));
            } else {
                codeAt = entryAt + 8;
            }
            if (codeAt < 0 || codeAt + static_cast<int64_t>(length) > view.fileSize || length > 0x7FFFFFFFu) {
                g_ReleaseConsole->Output("Code entry %d: its bytecode lies outside the game data\n", index);
            } else {
                buffer->code = view.file + codeAt;
                buffer->size = static_cast<int32_t>(length);
                buffer->locals = locals;
                buffer->arguments = arguments;
            }
        }
        if (const auto entry = Runtime_Debugger().codeDebugEntry) {
            if (const uint32_t* words = entry(index)) {
                auto* debug = new VMBuffer();
                // The first word counts the words that follow it, so a count of 3 makes a 12-byte
                // buffer starting at the second word.
                debug->size = static_cast<int32_t>(words[0] * 4);
                debug->code = reinterpret_cast<const uint8_t*>(words + 1);
                debugEntry = debug;
            }
        }
    } else {
        name = nullptr;
        text = "";
    }

    // Subkinds 0 and 1 become kinds 1 and 2, which run code; subkind 2 becomes kind 3, which
    // yields the stored constant.
    kind = subkind + 1;
    constant.kind = KIND_UNSET;
    next = s_listHead;
    if (s_listHead) s_listHead->previous = this;
    s_listHead = this;
    ++s_listCount;
}

CCode::~CCode() {
    // Always leave the list: a freed object must not stay reachable through it, whatever
    // the keep flag says.
    if (previous || s_listHead == this) {
        (previous ? previous->next : s_listHead) = next;
        if (next) next->previous = previous;
        --s_listCount;
    }
    next = previous = nullptr;
    delete bytecode;
    delete debugEntry;  // only wraps the debug file's words
    bytecode = nullptr;
    debugEntry = nullptr;
}

// Made on first request and then kept, so repeated calls return the same object.
VXObjectBase* CCode::GetFunctionObject() {
    if (!functionObject) functionObject = Code_NewFunctionObject();
    return functionObject;
}

CCode* Code_ListHead() { return s_listHead; }
int32_t Code_ListCount() { return s_listCount; }

// ---- Tables ----------------------------------------------------------------------------------

void Code_SetCompiledTable(CompiledScriptEntry* entries, int32_t count) {
    // The table is kept by pointer, not copied, so the caller must keep it alive. A null table
    // gets count 0, which makes the range check in Code_GetCompiledEntry cover it too.
    s_compiledTable = entries;
    s_compiledCount = entries && count > 0 ? count : 0;
}

CompiledScriptEntry* Code_GetCompiledEntry(int32_t index) {
    if (index < 0 || index >= s_compiledCount) return nullptr;
    return &s_compiledTable[index];
}

int32_t Code_GetCompiledCount() { return s_compiledCount; }

void Code_SetCodeChunk(const CodeChunkView* view) {
    // Cleared first, so a rejected view leaves an empty chunk rather than the previous one.
    s_codeChunk = CodeChunkView{};
    if (!view || !view->file || !view->entryOffsets || view->count <= 0) return;
    // The offset list itself must lie inside the file.
    const uint8_t* fileEnd = view->file + view->fileSize;
    if (view->entryOffsets < view->file ||
        view->entryOffsets + static_cast<int64_t>(view->count) * 4 > fileEnd) {
        g_ReleaseConsole->Output("CODE chunk: entry list lies outside the game data\n");
        return;
    }
    s_codeChunk = *view;
    s_hasCodeChunk = true;
}

int32_t Code_GetEntryCount() { return s_codeChunk.count; }
void Code_SetHasCodeChunk(bool hasCode) { s_hasCodeChunk = hasCode; }
bool Code_HasCodeChunk() { return s_hasCodeChunk; }

int32_t Code_AddToTable(int32_t codeIndex, int32_t subkind) {
    RuntimeCodeTable& t = s_table;
    if (t.count >= t.capacity) {
        // The first allocation is sized for one slot per known entry; later ones grow by half, for
        // example from 8 to 12.
        int32_t capacity = t.capacity == 0 ? (g_CompiledCodeMode ? s_compiledCount : s_codeChunk.count)
                                           : (t.capacity * 3 + 1) / 2;
        // With no code entries to size it from (or a capacity of 1), the rule would not grow.
        if (capacity <= t.count) capacity = t.count + 8;
        void* grown = MM_ReAlloc(t.items, static_cast<size_t>(capacity) * sizeof(CCode*));
        if (!grown) return 0;
        t.items = static_cast<CCode**>(grown);
        t.capacity = capacity;
    }
    CCode* code = nullptr;
    // An index of -1, or bytecode mode without a code chunk, still takes a slot but stores null.
    // Positions therefore stay in step with the calls, and Code_Execute accepts the null as
    // nothing to run.
    if ((g_CompiledCodeMode || s_hasCodeChunk) && codeIndex != -1) code = new CCode(codeIndex, subkind);
    t.items[t.count] = code;
    return t.count++;
}

CCode* Code_GetByIndex(int32_t position) {
    if (position < 0 || position >= s_table.count) return nullptr;
    return s_table.items[position];
}

int32_t Code_TableCount() { return s_table.count; }

void Code_ClearTable() {
    // Null slots are harmless to delete. Resetting the table afterwards makes the next add size it
    // afresh.
    for (int32_t i = 0; i < s_table.count; ++i) delete s_table.items[i];
    if (s_table.items) MM_Free(s_table.items);
    s_table = RuntimeCodeTable{};
}

// ---- Execution -------------------------------------------------------------------------------

bool Code_Execute(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result, int flag) {
    // Returns true on every path, including when nothing ran, so the return value does not tell
    // whether code was executed.
    if (!g_CodeExecutionEnabled) return true;
    g_ErrorPending = false;
    if (!code) return true;

    RValue scratch;
    // Callers may pass no result; the paths below write through the pointer without testing it.
    if (!result) result = &scratch;
    if (code->kind == 1 || code->kind == 2) {
        if (const CompiledScriptEntry* entry = code->compiledEntry) {
            // A code entry without a registered function was reported when the table was built.
            if (!entry->function) return true;
            if (code->scriptFlag == 1) {
                // Compiled scripts get no arguments here, while the bytecode path below passes on
                // g_CurrentArguments and its count.
                reinterpret_cast<ScriptFunction>(entry->function)(self, other, *result, 0, nullptr);
            } else {
                reinterpret_cast<EventFunction>(entry->function)(self, other);
            }
        } else if (code->bytecode && code->bytecode->size > 0) {
            VM_ExecuteCall(VMCall{self, other, code, result, nullptr, g_CurrentArgumentCount, g_CurrentArguments,
                                  nullptr, flag});
        }
    } else if (code->kind == 3) {
        *result = code->constant;
    }
    return true;
}

bool Code_ExecuteOrError(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result, int flag) {
    return Code_Execute(self, other, code, result, flag);
}
