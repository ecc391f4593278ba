// The compiled-function protocol: current self, stack-trace frames, argument blocks, the
// context stack and the compiled layer's descriptor.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/compiled.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"

namespace {

// Makes distinct non-null addresses 16 bytes apart, such as 0x1000 for 0 and 0x1020 for 2. There
// is no object behind them, so they may be compared but never dereferenced.
VXObjectBase* FakeObject(int n) { return reinterpret_cast<VXObjectBase*>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

// Walks the chain from the newest frame outwards, so the innermost name comes first.
std::vector<std::string> FrameNames() {
    std::vector<std::string> names;
    for (StackTraceFrame* f = g_StackTraceTop; f; f = f->previous) names.push_back(f->name);
    return names;
}

// A compiled function in miniature: entry saves self and pushes a frame, then calls the
// next level down (or throws at the bottom).
std::vector<std::string> g_seenAtBottom;
VXObjectBase* g_selfAtBottom = nullptr;

// The scope must be constructed before g_CurrentSelf is assigned, or it would save the new self
// instead of the caller's. On return or throw the frame unlinks first and then the old self comes
// back, level by level.
void Level(int depth, VXObjectBase* self, bool fail) {
    static const char* const kNames[] = {"zsc_Script_outer", "zsc_Script_middle", "zsc_Script_inner"};
    CurrentSelfScope scope;
    StackTraceFrame frame(kNames[depth]);
    g_CurrentSelf = self;
    frame.line = 10 + depth;
    if (depth < 2) {
        Level(depth + 1, FakeObject(depth + 1), fail);
        EXPECT_EQ(g_CurrentSelf, self);  // restored by the callee
        EXPECT_EQ(g_StackTraceTop, &frame);
        return;
    }
    g_seenAtBottom = FrameNames();
    g_selfAtBottom = g_CurrentSelf;
    // Passes through the destructors of all three levels, which have to unwind exactly as a normal
    // return does.
    if (fail) throw std::runtime_error("bottom");
}

class GCEnabledScope {
public:
    explicit GCEnabledScope(bool on) : m_saved(GC_IsEnabled()) { GC_SetEnabled(on); }
    ~GCEnabledScope() {
        GC_SetEnabled(m_saved);
        // Drops the leftover fake pointers by resetting the count, so the next test starts with an
        // empty stack whichever way this one ended.
        g_ContextStack.count = 0;
    }

private:
    bool m_saved;
};

}  // namespace

TEST(FrameProtocol, FramesLinkAndUnwindOnNormalExitAndOnException) {
    VXObjectBase* const outerSelf = FakeObject(100);
    // A distinct non-null self at the start tells a real restore apart from a mere reset to null.
    g_CurrentSelf = outerSelf;
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "exception" : "normal exit");
        g_seenAtBottom.clear();
        if (fail) {
            EXPECT_THROW(Level(0, FakeObject(0), true), std::runtime_error);
        } else {
            Level(0, FakeObject(0), false);
        }
        EXPECT_EQ(g_seenAtBottom, (std::vector<std::string>{"zsc_Script_inner", "zsc_Script_middle", "zsc_Script_outer"}));
        EXPECT_EQ(g_selfAtBottom, FakeObject(2));
        EXPECT_EQ(g_StackTraceTop, nullptr);
        EXPECT_EQ(g_CurrentSelf, outerSelf);
    }
    // The fake pointer must not stay behind as the current self for later tests.
    g_CurrentSelf = nullptr;
}

TEST(FrameProtocol, ArgumentBlockCopiesGivenArgumentsAndPadsWithUndefined) {
    RValue text;
    RValue_InitString(&text, "shared");
    RValue number(4.5);
    RValue* given[] = {&number, &text, &number};
    // Baseline for the checks below: a block that copies the string must add one reference and
    // give it back when destroyed.
    const int32_t textRefs = text.str->refCount;

    struct Case {
        int argc, declared, count;
    };
    // The block holds the larger of argc and declared. With 1 given and 3 declared, slots 1 and 2
    // are undefined; with 3 given and 1 declared, the extra arguments are kept.
    for (const Case c : {Case{1, 3, 3}, Case{3, 1, 3}, Case{2, 2, 2}, Case{0, 0, 0}, Case{0, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << "argc " << c.argc << " declared " << c.declared);
        {
            ScriptArguments block(c.argc, c.declared, given);
            ASSERT_EQ(block.count, c.count);
            for (int i = 0; i < block.count; ++i) {
                // Pointer i addresses value i of the block itself, never the caller's value.
                EXPECT_NE(block.args[i], given[i < 3 ? i : 0]);
                if (i >= c.argc) {
                    EXPECT_EQ(block[i].Kind(), KIND_UNDEFINED);
                } else if (i == 1) {
                    EXPECT_STREQ(block[i].AsCString(), "shared");
                } else {
                    EXPECT_EQ(block[i].real, 4.5);
                }
            }
            // The string sits at index 1, so it is copied only when at least two arguments are
            // given.
            EXPECT_EQ(text.str->refCount, textRefs + (c.argc >= 2 ? 1 : 0));
        }
        EXPECT_EQ(text.str->refCount, textRefs);  // released with the block
    }
}

TEST(ContextStack, PushesNothingWhileTheCollectorIsDisabled) {
    GCEnabledScope gc(false);
    ContextStack_Push(FakeObject(1));
    EXPECT_EQ(ContextStack_Count(), 0);
    EXPECT_EQ(ContextStack_Top(), nullptr);
    EXPECT_EQ(ContextStack_Pop(1), 0);  // clamps at empty
}

TEST(ContextStack, GrowsPopsAndClampsWhileEnabled) {
    GCEnabledScope gc(true);
    for (int i = 0; i < 40; ++i) ContextStack_Push(FakeObject(i));
    EXPECT_EQ(ContextStack_Count(), 40);
    EXPECT_EQ(ContextStack_Top(), FakeObject(39));
    // Pop returns the number of entries left, here 40 - 1 = 39, and not the entry removed.
    EXPECT_EQ(ContextStack_Pop(1), 39);
    EXPECT_EQ(ContextStack_Top(), FakeObject(38));
    // Asking for more than the 39 entries present empties the stack instead of taking the count
    // below zero.
    EXPECT_EQ(ContextStack_Pop(100), 0);
    EXPECT_EQ(ContextStack_Top(), nullptr);
}

TEST(ContextStack, SnapshotRestoresTheEntriesHeldAtTryEntry) {
    GCEnabledScope gc(true);
    ContextStack_Push(FakeObject(1));
    ContextStack_Push(FakeObject(2));
    ContextStackSnapshot snapshot;  // entry to the try block
    try {
        ContextStack_Push(FakeObject(3));
        ContextStack_Pop(2);  // a store that unbalanced the stack before throwing
        // The stack goes from 1, 2, 3 to 1 and then to 1, 4. The count is 2 again but the second
        // entry has changed, so restoring the count alone would not be enough and the snapshot
        // must hold the entries themselves.
        ContextStack_Push(FakeObject(4));
        throw std::runtime_error("caught below");
    } catch (const std::runtime_error&) {
        snapshot.Restore();
    }
    ASSERT_EQ(ContextStack_Count(), 2);
    EXPECT_EQ(g_ContextStack.entries[0], FakeObject(1));
    EXPECT_EQ(ContextStack_Top(), FakeObject(2));
}

TEST(ContextStack, ScopeGuardPutsTheCountBackWhenAnExceptionPasses) {
    GCEnabledScope gc(true);
    ContextStack_Push(FakeObject(1));
    try {
        // The guard's destructor runs during unwinding, before the handler is entered, so its
        // entry is already gone by then.
        ContextStackScope scope(FakeObject(2));
        EXPECT_EQ(ContextStack_Top(), FakeObject(2));
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ContextStack_Count(), 1);
    EXPECT_EQ(ContextStack_Top(), FakeObject(1));
}

TEST(CompiledGameTable, DescribesTheCompiledLayer) {
    CompiledGameTable table;
    // Fills the table with a non-zero pattern, so a field that Init fails to write cannot pass as
    // null or zero.
    std::memset(&table, 0xAB, sizeof(table));
    EXPECT_FALSE(CompiledGameTable_Init(&table));
    EXPECT_EQ(table.embeddedGameData, nullptr);
    // The table holds the address of the global and not its current value, so a reader follows the
    // chain as it changes.
    EXPECT_EQ(table.stackTraceTop, &g_StackTraceTop);
    EXPECT_EQ(table.compiledCode, nullptr);
    EXPECT_EQ(table.compiledCodeCount, Compiled_Count());
    EXPECT_EQ(table.globalVariableCount, Compiled_GlobalVariableCount());
    // The record list ends with a null pointer, and the count in the table must agree with that
    // length.
    int32_t records = 0;
    while (table.variableRecords[records]) ++records;
    EXPECT_EQ(table.instanceVariableCount, records);
    EXPECT_GE(table.instanceVariableCount, table.globalVariableCount);
    EXPECT_EQ(table.functionRecords, Compiled_FunctionRecords());
}
