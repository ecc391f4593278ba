// The running code's context: the current self, the stack-trace frames of compiled
// functions, argument blocks, the context stack (the object being stored into) and the
// descriptor through which the compiled layer hands its tables to the loader.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct VXObjectBase;
struct CompiledScriptEntry;

extern VXObjectBase* g_CurrentSelf;

// One compiled function on the native stack: its frame name and current source line. The
// frames link from the innermost (g_StackTraceTop) outwards; each lives in its function's
// own native frame. The crash report walks the list from a signal handler, so a node is
// complete before it becomes the head, and a push is never dropped by the optimiser, even in
// a function that makes no calls.
struct StackTraceFrame;
extern StackTraceFrame* g_StackTraceTop;

struct StackTraceFrame {
    StackTraceFrame* previous;
    const char* name;
    int32_t line;

    explicit StackTraceFrame(const char* frameName, int32_t startLine = 0)
        : previous(g_StackTraceTop), name(frameName), line(startLine) {
        __atomic_signal_fence(__ATOMIC_RELEASE);  // <atomic> is not included here (see value.h)
        g_StackTraceTop = this;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
    }
    // A node that is made without becoming the head (its previous is the head now), for code
    // that pushes and pops it around each of several calls, naming it before each: Push makes
    // it the head, Pop puts its previous back, and so does the destructor.
    enum Unlinked { kUnlinked };
    StackTraceFrame(Unlinked, int32_t startLine) : previous(g_StackTraceTop), name(nullptr), line(startLine) {}
    void Rename(const char* frameName) { name = frameName; }
    void Push() {
        __atomic_signal_fence(__ATOMIC_RELEASE);
        g_StackTraceTop = this;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
    }
    void Pop() { g_StackTraceTop = previous; }

    ~StackTraceFrame() { g_StackTraceTop = previous; }
    StackTraceFrame(const StackTraceFrame&) = delete;
    StackTraceFrame& operator=(const StackTraceFrame&) = delete;
};

// Keeps the current self of a scope's entry and puts it back on every exit. The store is
// skipped when the value is already there (the common case of a script calling a script for
// the same self), which keeps back-to-back calls free of a store-to-load chain through it.
struct CurrentSelfScope {
    VXObjectBase* saved;
    CurrentSelfScope() : saved(g_CurrentSelf) {}
    ~CurrentSelfScope() {
        if (g_CurrentSelf != saved) g_CurrentSelf = saved;
    }
    CurrentSelfScope(const CurrentSelfScope&) = delete;
    CurrentSelfScope& operator=(const CurrentSelfScope&) = delete;
};

// One block holding count argument pointers followed by count values.
struct ScriptArguments {
    int32_t count;
    RValue** args;

    ScriptArguments(int argc, int declared, RValue** given);
    ~ScriptArguments();
    ScriptArguments(const ScriptArguments&) = delete;
    ScriptArguments& operator=(const ScriptArguments&) = delete;
    RValue& operator[](int32_t i) { return *args[i]; }
};

// The context stack: the objects being stored into right now, innermost last. Its top is
// the source of the write barrier. Not a root set; empty between statements.
struct ContextStackState {
    VXObjectBase** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern ContextStackState g_ContextStack;

// Appends the object (nothing while the collector is disabled).
void ContextStack_Push(VXObjectBase* object);
// Drops n entries (never below empty); returns the new count.
inline int32_t ContextStack_Pop(int32_t n) {
    int32_t count = g_ContextStack.count - n;
    if (count < 0) count = 0;
    g_ContextStack.count = count;
    return count;
}
inline VXObjectBase* ContextStack_Top() {
    return g_ContextStack.count < 1 ? nullptr : g_ContextStack.entries[g_ContextStack.count - 1];
}
inline int32_t ContextStack_Count() { return g_ContextStack.count; }

// Pushes an object for the guard's lifetime and puts the count back on every exit, so an
// exception passing through leaves the stack as it was.
class ContextStackScope {
public:
    explicit ContextStackScope(VXObjectBase* object) : m_saved(g_ContextStack.count) { ContextStack_Push(object); }
    ~ContextStackScope() { g_ContextStack.count = m_saved; }
    ContextStackScope(const ContextStackScope&) = delete;
    ContextStackScope& operator=(const ContextStackScope&) = delete;

private:
    int32_t m_saved;
};

// A copy of the context stack taken on entry to a try block and written back when an
// exception is caught there.
struct ContextStackSnapshot {
    VXObjectBase** entries = nullptr;
    int32_t count = 0;
    ContextStackSnapshot();
    ~ContextStackSnapshot();
    void Restore() const;
    ContextStackSnapshot(const ContextStackSnapshot&) = delete;
    ContextStackSnapshot& operator=(const ContextStackSnapshot&) = delete;
};

// {name, id} records of the compiled layer, bound to ids at load.
struct VariableRecord {
    const char* name;
    int32_t id;
};
struct FunctionRecord {
    const char* name;
    int32_t id;
};

struct CompiledGameTable {
    const void* embeddedGameData;
    int32_t embeddedGameDataSize;
    int32_t globalVariableCount;
    int32_t instanceVariableCount;
    int32_t compiledCodeCount;
    VariableRecord** variableRecords;  // null-terminated
    FunctionRecord** functionRecords;  // null-terminated
    CompiledScriptEntry* compiledCode;
    StackTraceFrame** stackTraceTop;
};

// Fills the descriptor from the compiled layer's registries; returns false.
bool CompiledGameTable_Init(CompiledGameTable* table);
