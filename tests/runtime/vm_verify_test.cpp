// The stack check run before a debugger evaluation: the code a compiler makes for watch
// expressions passes (arithmetic, variables, stack-top references, element reads, calls, branches
// that meet with the same stack, with-loops); code that reads raw slots as values, pops what it
// never pushed, takes a selector it cannot know, or joins paths with different stacks is refused.
// What an evaluation leaves on its stack, under its result or where an error stopped it, is freed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/vm.h"
#include "support/script_errors.h"
#include "tools/gamedata/bytecode_assembler.h"

namespace {

using namespace gamedata;

// Gives only the verdict of the stack check; the assembled code is not evaluated here. The two
// resolver lambdas answer every name with a fixed number, so rows can use any variable or function
// name without registering it.
bool Check(const std::function<void(BytecodeAssembler&)>& build) {
    BytecodeAssembler a;
    build(a);
    std::string error;
    std::vector<uint8_t> bytes = a.Resolve([](const std::string&) { return 100000; },
                                           [](const std::string&) { return 1; }, &error);
    // Keeps a row that expects refusal from passing quietly because its code did not assemble.
    EXPECT_EQ(error, "");
    VMBuffer buffer;
    buffer.code = bytes.data();
    buffer.size = static_cast<int32_t>(bytes.size());
    const bool ok = VM_CheckEvaluationStack(&buffer);
    // The vector owns the bytes and the buffer only borrows them, so the pointer is dropped before
    // the buffer goes out of scope.
    buffer.code = nullptr;
    return ok;
}

// Pushes a number the way compiled code does: first as a raw double, then converted to a value,
// the form a result must have.
void PushReal(BytecodeAssembler& a, double v) {
    a.PushD(v);
    a.Conv(T_D, T_V);
}

struct Row {
    const char* what;
    std::function<void(BytecodeAssembler&)> build;
    bool passes;
};

TEST(VmEvaluationStack, CompiledShapesPassAndForgedStacksAreRefused) {
    const std::vector<Row> rows = {
        {"2 + 3",
         [](BytecodeAssembler& a) {
             a.PushD(2);
             a.PushD(3);
             // Two raw doubles become one raw double. Without the conversion that follows, this
             // row would end like "a raw number left as the result", which is refused.
             a.Op(OP_ADD, T_D, T_D);
             a.Conv(T_D, T_V);
         },
         true},
        {"s.x and arr[0]",
         [](BytecodeAssembler& a) {
             a.PushVar(Var::Self("s"));
             // The stack-top selector takes its instance from the value of s pushed just before,
             // so s.x leaves one value, not two.
             a.PushVar(Var::On(SEL_STACKTOP, "x"));
             a.PushVar(Var::Self("arr"));
             a.PushInt(0);
             // Replaces the array reference and the raw index with the element's value, leaving
             // s.x and arr[0] as the two values the addition needs.
             a.Break(BRK_PUSHAF);
             a.Op(OP_ADD, T_V, T_V);
         },
         true},
        {"a call and a conditional",
         [](BytecodeAssembler& a) {
             PushReal(a, 1);
             a.Call("f", 1);
             PushReal(a, 2);
             a.Set(CMP_EQ, T_V, T_V);
             // The branch uses up the comparison's result, so both arms start with an empty stack.
             // Each pushes one value, and "end" is reached at the same depth either way.
             a.Branch(OP_BF, "else");
             PushReal(a, 3);
             a.Branch(OP_B, "end");
             a.Label("else");
             PushReal(a, 4);
             a.Label("end");
         },
         true},
        {"a with-loop over an object's instances",
         [](BytecodeAssembler& a) {
             a.PushInt(0);
             a.PushEnv("end");
             a.Label("body");
             a.PushVar(Var::Self("x"));
             // The body has to leave the stack as it found it, because popenv can jump back to
             // "body" for another instance.
             a.Popz(T_V);
             a.Label("end");
             a.PopEnv("body");
         },
         true},
        {"two raw slots read as a value",
         [](BytecodeAssembler& a) {
             a.PushL(1);
             a.PushL(1);
             a.Popz(T_V);
         },
         false},
        {"a value popped that was never pushed",
         [](BytecodeAssembler& a) {
             PushReal(a, 1);
             // The addition takes two values, but only one was pushed.
             a.Op(OP_ADD, T_V, T_V);
         },
         false},
        {"popenv without pushenv",
         [](BytecodeAssembler& a) {
             a.Label("body");
             a.PopEnv("body");
         },
         false},
        {"a selector from a variable",
         [](BytecodeAssembler& a) {
             a.PushVar(Var::Self("n"));
             a.Conv(T_V, T_I);
             // The selector is known only at run time, and it decides what else the access takes
             // from the stack, as the stack-top form in the s.x row shows.
             a.PushVar(Var::Self("x").StackSelector());
         },
         false},
        {"paths that meet with different stacks",
         [](BytecodeAssembler& a) {
             a.PushB(true);
             // If the branch is taken, "end" is reached with nothing on the stack; if not, with
             // one value. The push and pop after the label balance by themselves, so the mismatch
             // at the join is what this row tests.
             a.Branch(OP_BT, "end");
             PushReal(a, 1);
             a.Label("end");
             a.PushD(0);
             a.Popz(T_D);
         },
         false},
        {"a raw number left as the result",
         [](BytecodeAssembler& a) {
             PushReal(a, 1);
             a.PushD(2);
         },
         false},
        {"the swap form of pop",
         [](BytecodeAssembler& a) {
             PushReal(a, 1);
             PushReal(a, 2);
             // Two values are present, so the refusal is about this form of pop and not about a
             // shortage on the stack.
             a.PopSwap(T_V, 4, 0);
         },
         false},
    };
    for (const Row& row : rows) EXPECT_EQ(Check(row.build), row.passes) << row.what;
}

// push.ds: a string of the debugger's own string table.
void PushDebugString(BytecodeAssembler& a, uint32_t index) { a.EmitWithOperand(OP_PUSH, T_DS, 0, 0, &index, 4); }

// Runs each snippet repeatedly and compares the memory manager's byte count, so a string left
// behind by either a successful or a failed evaluation shows up as growth.
TEST(VmEvaluationStack, WhatAnEvaluationLeavesOnItsStackIsFreed) {
    testsupport::VariableTablesScope tables;
    // Must outlive every evaluation, since the VM is handed a pointer to it. Index 0 is the only
    // entry the cases may push.
    const std::vector<std::string> strings = {"left behind on the stack"};
    struct Case {
        const char* what;
        std::function<void(BytecodeAssembler&)> build;
        bool evaluates;
    };
    const Case cases[] = {
        {"a string under the result",
         [](BytecodeAssembler& a) {
             PushDebugString(a, 0);
             PushReal(a, 3);
         },
         true},
        {"a string value under the result",
         [](BytecodeAssembler& a) {
             PushDebugString(a, 0);
             // The leftover is now a string value instead of a raw string, so cleanup has to
             // handle both forms.
             a.Conv(T_S, T_V);
             PushReal(a, 3);
         },
         true},
        {"a string and a string value under an instruction that fails",
         [](BytecodeAssembler& a) {
             PushDebugString(a, 0);
             PushDebugString(a, 0);
             a.Conv(T_S, T_V);
             PushReal(a, 3);
             // This is the instruction that fails. At that point the stack holds a raw string, a
             // string value and a real, and all of them have to be released.
             a.Conv(T_V, T_V);
         },
         false},
        {"a string value and a string under a call of no known form (it fails before taking any)",
         [](BytecodeAssembler& a) {
             PushDebugString(a, 0);
             a.Conv(T_S, T_V);
             PushDebugString(a, 0);
             a.Emit(OP_CALL, T_E, 0, 3);
             PushReal(a, 3);
         },
         false},
        {"a string value under a string value given to an unknown built-in (it fails before taking it)",
         [](BytecodeAssembler& a) {
             PushDebugString(a, 0);
             a.Conv(T_S, T_V);
             PushDebugString(a, 0);
             a.Conv(T_S, T_V);
             a.CallId(29000, 1);
             PushReal(a, 3);
         },
         false},
        {"a string value given to a script that does not exist",
         [](BytecodeAssembler& a) {
             PushDebugString(a, 0);
             a.Conv(T_S, T_V);
             // The offset from the script base sends this call to script lookup, a different
             // failure from the unknown built-in above.
             a.CallId(SCRIPT_ID_BASE + 4000, 1);
             PushReal(a, 3);
         },
         false},
        {"a string under an unknown break",
         [](BytecodeAssembler& a) {
             PushDebugString(a, 0);
             a.Break(1000);
             PushReal(a, 3);
         },
         false},
    };
    for (const Case& c : cases) {
        BytecodeAssembler a;
        c.build(a);
        // These cases use numeric ids and no labels or names, so the bytes are taken without a
        // resolve step.
        std::vector<uint8_t> bytes = a.Bytes();
        auto evaluate = [&] {
            VMBuffer buffer;
            buffer.code = bytes.data();
            buffer.size = static_cast<int32_t>(bytes.size());
            VM_SetDebugStrings(&strings);
            RValue result;
            const bool ok = VM_EvaluateBuffer(&buffer, nullptr, nullptr, nullptr, &result);
            // Clears the VM's pointer after each run so that it does not outlast the local table.
            VM_SetDebugStrings(nullptr);
            buffer.code = nullptr;
            EXPECT_EQ(ok, c.evaluates) << c.what;
            if (ok) {
                // Checks that the result is the 3 on top, not the string left beneath it.
                EXPECT_EQ(result.real, 3.0) << c.what;
            }
        };
        // An unmeasured first run, so that anything allocated once and kept is already in the
        // baseline.
        evaluate();
        const int64_t before = MemoryManager::GetBytesInUse();
        // Twenty runs must bring the count back exactly; a leak of 24 bytes per run, for example,
        // would show as 480.
        for (int i = 0; i < 20; ++i) evaluate();
        EXPECT_EQ(MemoryManager::GetBytesInUse(), before) << c.what;
    }
}

}  // namespace
