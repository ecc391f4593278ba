// Fuzz harness of the bytecode machine's fast loop on game code: whatever the code entries of a
// game in bytecode form hold, running them must end, with a result or an error, never a crash.
// The machine trusts the kinds of the slots on its stack (a 16-byte value is taken for one
// wherever an instruction declares one), as it trusts the compiler that made the game, so the
// inputs run are those whose every path keeps the slot kinds sound, by the same check the
// debugger's expressions pass (vm_verify.cpp); anything else in them is left to the fuzzer:
// operands, ids, branch targets, start offsets, calls, frames and the fused groups.
// The input is split in two: the first byte gives the length in 4-byte words of the code of the
// script "scr_s" (script id 100000, two arguments; code entry 1), and the rest is the code of
// entry 0, which runs with a plain struct as self and other. The game is writer-made and goes
// through the runner's loader, so the code reaches the machine as a loaded game's code does.
// Only the internal operators and the type built-ins are registered, so calls by index cannot
// reach files or the window. Backward branches are allowed: the message pump, which the machine
// calls every 4096 branches, stops a run that goes on too long.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/internal_ops.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/vm.h"
#include "runtime/vm_internal.h"
#include "stdlib/builtins_type.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

int s_pumps = 0;

// Every 4096 branches: a run past about a million branches is stopped.
void Pump() {
    if (++s_pumps > 256) throw VMStopSignal{};
}

void RunMain() {
    CCode code(0);  // over code entry 0, as the loader makes code objects of a bytecode game
    RValue self;
    JS_NewObject(&self);
    ContextStackScope hold(self.obj);  // a root while the code runs
    RValue result;
    s_pumps = 0;
    try {
        Script_Prepare(nullptr, 0);  // the scripts get their code, as at start-up
        VM_ExecuteCode(&code, self.obj, self.obj, &result, nullptr, 0, nullptr);
        if (fuzz::Verbose())
            std::fprintf(stderr, "ran: kind %u, %g\n", result.Kind(), result.Kind() == KIND_REAL ? result.real : 0.0);
    } catch (const VXZSCException& e) {
        if (fuzz::Verbose()) std::fprintf(stderr, "stopped: %s\n", e.Message());
    }
}

}  // namespace

int fuzz::Vm(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::QuietConsoles();
        if (Function_GetCount() == 0) {
            JS_RegisterInternalFunctions();
            TypeBuiltins_Register();
        }
        Runtime_Services().pumpMessages = Pump;
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const size_t scriptBytes = std::min(size - 1, static_cast<size_t>(data[0]) * 4);
    const std::vector<uint8_t> script(data + 1, data + 1 + scriptBytes), main(data + 1 + scriptBytes, data + size);
    for (const std::vector<uint8_t>* code : {&script, &main}) {
        if (code->empty()) continue;
        VMBuffer buffer;
        buffer.code = code->data();
        buffer.size = static_cast<int32_t>(code->size());
        const bool sound = VM_CheckEvaluationStack(&buffer);
        buffer.FreePrepared();
        buffer.code = nullptr;
        if (!sound) return 0;
    }
    gamedata::GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 4};
    w.AddCode(gamedata::CodeEntry{.name = "zsc_main",
                                  .bytecode = main});
    w.AddCode(gamedata::CodeEntry{.name = "zsc_Script_scr_s",
                                  .bytecode = script,
                                  .arguments = 2});
    w.AddScript({.name = "scr_s", .code = "zsc_Script_scr_s"});
    std::string error;
    std::optional<gamedata::GameDataImage> image = w.Build(&error);
    if (!image) return 0;
    fuzz::LoadImageCollecting(std::move(image->bytes), RunMain);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Vm)
