// Fuzz harness of the debugger's expression evaluation (watches and breakpoint conditions): any
// instruction on any value must end in a result or a failed evaluation, never a crash. The first
// byte picks the setting: bit 0 evaluates from inside a running execution whose self, other and
// locals are an instance of a small world (as when the game is paused at a breakpoint), else with
// no execution (a kept scratch self). The rest is the bytecode of the expression, wrapped in a
// package with three debug strings ("x", "message", "a"). Only the internal operators and the
// type built-ins are registered, so calls by index cannot reach files or the window. Backward
// branches are allowed: the debug loop's service check stops an evaluation that runs too long.
#include <cstring>
#include <vector>

#include "host/debugger.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/internal_ops.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "runtime/vm_internal.h"
#include "stdlib/builtins_type.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"
#include "runtime/debugger_upcalls.h"

namespace {

int s_services = 0;
const std::vector<uint8_t>* s_package = nullptr;

// Every 20000 instructions of the debug loop: a long evaluation is stopped.
void Service() {
    if (++s_services > 10) throw VMStopSignal{};
}

// The break word of the host code: the expression is evaluated inside the running execution
// (once: break words of the expression itself do nothing).
bool Breakpoint(const uint8_t*, uint32_t*) {
    static bool s_inside = false;
    if (s_inside) return false;
    s_inside = true;
    RValue result;
    Debug_EvaluatePackage(s_package->data(), s_package->size(), &result);
    s_inside = false;
    return false;
}

// Runs one break word with the first instance as self, other and its locals.
void EvaluateInsideExecution() {
    static const uint32_t kHost[] = {0xFFFF0000u};
    auto* buffer = new VMBuffer();
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(sizeof kHost));
    std::memcpy(bytes, kHost, sizeof kHost);
    buffer->code = bytes;
    buffer->size = sizeof kHost;
    buffer->ownsCode = true;
    CCode* code = new CCode(0x00FFFFFE);
    code->name = "host";
    code->text = "";
    code->bytecode = buffer;
    CInstance* self = g_CurrentRoom ? g_CurrentRoom->active.Head() : nullptr;
    RValue result;
    try {
        VM_ExecuteCode(code, self, self, &result, nullptr, 0, nullptr);
    } catch (const VXZSCException&) {
    }
    buffer->FreePrepared();
    code->bytecode = nullptr;
    delete code;
    delete buffer;
}

}  // namespace

int fuzz::DebugEval(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);  // errors become script exceptions
        if (Function_GetCount() == 0) {
            JS_RegisterInternalFunctions();
            TypeBuiltins_Register();
        }
        VM_SetDebuggerConnected(true);
        Runtime_Debugger().service = Service;
        Runtime_Debugger().breakpoint = Breakpoint;
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    DebugWriter w;
    w.Text("watch");
    const size_t length = ((size - 1) + 3) & ~size_t{3};
    std::vector<uint8_t> code(data + 1, data + size);
    code.resize(length, 0);
    w.U32(static_cast<uint32_t>(length));
    w.Raw(code.data(), code.size());
    w.U32(0);  // variable groups
    w.U32(0);  // function groups
    w.U32(3);
    for (const char* text : {"x", "message", "a"}) w.Text(text);
    w.U32(0);  // string references
    s_package = &w.bytes;
    s_services = 0;

    fuzz::NewGlobalObject(4);
    Variable_Global_Init();
    fuzz::MakeSmallWorld(2, 1, 1, USER_VARIABLE_BASE);
    if (data[0] & 1) {
        EvaluateInsideExecution();
    } else {
        RValue result;
        Debug_EvaluatePackage(w.bytes.data(), w.bytes.size(), &result);
    }
    fuzz::FreeSmallWorld();
    s_package = nullptr;
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::DebugEval)
