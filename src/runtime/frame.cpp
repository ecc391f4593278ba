#include "runtime/frame.h"

#include <cstring>
#include <new>

#include "runtime/compiled.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"

// Each on a cache line of its own: every compiled function stores the trace head and then
// loads the current self, and with the two side by side that load waited on the store (a
// script-to-script call took a third longer).
alignas(64) VXObjectBase* g_CurrentSelf = nullptr;
alignas(64) StackTraceFrame* g_StackTraceTop = nullptr;
ContextStackState g_ContextStack;

// ---- Argument blocks -------------------------------------------------------------------------

ScriptArguments::ScriptArguments(int argc, int declared, RValue** given) : count(0), args(nullptr) {
    if (argc < 0) argc = 0;
    if (!given) argc = 0;
    count = argc > declared ? argc : declared;
    if (count <= 0) {
        count = 0;
        return;
    }
    // One block: count pointers, then count values; pointer i addresses value i.
    const size_t n = static_cast<size_t>(count);
    auto* block = static_cast<uint8_t*>(MM_AllocNoClear(n * (sizeof(RValue*) + sizeof(RValue))));
    args = reinterpret_cast<RValue**>(block);
    RValue* values = reinterpret_cast<RValue*>(block + n * sizeof(RValue*));
    for (int32_t i = 0; i < count; ++i) {
        if (i < argc) {
            new (&values[i]) RValue(*given[i]);
        } else {
            RValue* v = new (&values[i]) RValue();
            v->kind = KIND_UNDEFINED;
        }
        args[i] = &values[i];
    }
}

ScriptArguments::~ScriptArguments() {
    if (!args) return;
    for (int32_t i = 0; i < count; ++i) RValue_SetUndefined(args[i]);
    MM_Free(args);
    args = nullptr;
    count = 0;
}

// ---- Context stack ---------------------------------------------------------------------------

void ContextStack_Push(VXObjectBase* object) {
    if (!GC_IsEnabled()) return;
    ContextStackState& s = g_ContextStack;
    if (s.count >= s.capacity) {
        const int32_t capacity = s.capacity == 0 ? 1 : s.capacity * 2;
        void* grown = MM_ReAlloc(s.entries, static_cast<size_t>(capacity) * sizeof(VXObjectBase*));
        if (!grown) return;  // the memory manager has reported it; the store goes unrecorded
        s.entries = static_cast<VXObjectBase**>(grown);
        s.capacity = capacity;
    }
    s.entries[s.count++] = object;
}

ContextStackSnapshot::ContextStackSnapshot() {
    const ContextStackState& s = g_ContextStack;
    if (s.count <= 0) return;
    const size_t bytes = static_cast<size_t>(s.count) * sizeof(VXObjectBase*);
    entries = static_cast<VXObjectBase**>(MM_AllocNoClear(bytes));
    if (!entries) return;
    std::memcpy(entries, s.entries, bytes);
    count = s.count;
}

ContextStackSnapshot::~ContextStackSnapshot() {
    if (entries) MM_Free(entries);
}

void ContextStackSnapshot::Restore() const {
    // The stack's array never shrinks, so it still has room for what it held at the snapshot.
    ContextStackState& s = g_ContextStack;
    if (count > 0 && count <= s.capacity) {
        std::memcpy(s.entries, entries, static_cast<size_t>(count) * sizeof(VXObjectBase*));
        s.count = count;
    } else {
        s.count = 0;
    }
}

// ---- Compiled-layer descriptor ---------------------------------------------------------------

bool CompiledGameTable_Init(CompiledGameTable* table) {
    VariableRecord** variables = Compiled_VariableRecords();
    int32_t variableCount = 0;
    while (variables[variableCount]) ++variableCount;

    table->embeddedGameData = nullptr;
    table->embeddedGameDataSize = 0;
    table->globalVariableCount = Compiled_GlobalVariableCount();
    table->instanceVariableCount = variableCount;
    table->compiledCodeCount = Compiled_Count();
    table->variableRecords = variables;
    table->functionRecords = Compiled_FunctionRecords();
    table->compiledCode = nullptr;  // built by the loader from the game data's code names
    table->stackTraceTop = &g_StackTraceTop;
    return false;
}
