// The bytecode machine's executions: contexts, the stack, script frames, the run loops,
// prepared tables, try records and the unwinding of exceptions.
#include <cstdarg>
#include <cstdio>
#include <new>
#include <unordered_map>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/internal_ops.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/vm_internal.h"
#include "runtime/debugger_upcalls.h"
#include "runtime/services.h"

VMExec* g_VMCurrent = nullptr;
uint64_t g_VMBranchCount = 0;
bool g_VMIgnoreBadReferences = false;

namespace {

constexpr int32_t kStackBlock = 32768;
constexpr int32_t kStackGrowth = 16384;
constexpr int32_t kStackReserve = 1024;

bool s_trace = false;
bool s_vmTrace = false;
bool s_debuggerConnected = false;
VMStepState s_step;
// The debug loop calls the debugger's service (which answers it at most every half second) once
// per this many branches: any code that runs long branches, and counting branches rather than
// instructions lets an idle debugger run loops of fused groups chained, as the fast loop does.
constexpr uint64_t kServiceBranches = 20000;
uint64_t s_serviceBranch = 0;  // the branch count at the last service
bool s_breakpointsActive = false;

const uint8_t* s_stringFile = nullptr;
int64_t s_stringFileSize = 0;
const uint8_t* s_stringEntries = nullptr;
int32_t s_stringCount = 0;

std::unordered_map<const uint8_t*, VMPrepared*>& PreparedCache() {
    static auto* cache = new std::unordered_map<const uint8_t*, VMPrepared*>();
    return *cache;
}
std::unordered_map<const void*, bool>& TracedCode() {
    static auto* traced = new std::unordered_map<const void*, bool>();
    return *traced;
}

// The unwinding state of a thrown value.
VMExec* s_unwindTarget = nullptr;
VMTryRecord* s_unwindRecord = nullptr;

bool ValidOpcode(uint8_t op) {
    switch (op) {
        case 0xC0: case 0x80: case 0xC1: case 0xC2: case 0xC3: case 0x84: case 0x45: case 0x05: case 0x86:
        case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0xB6: case 0xB7: case 0xB8:
        case 0xD9: case 0x99: case 0xBA: case 0xBB: case 0x9C: case 0x9D: case 0x9E: case 0xFF:
            return true;
        default:
            return false;
    }
}

bool ValidType(uint32_t t) { return t <= 9 || t == 15; }

bool IsBranchForm(uint8_t op) { return op == 0xB6 || op == 0xB7 || op == 0xB8 || op == 0xBA || op == 0xBB; }

VMHandler ChooseHandler(uint32_t word, const uint8_t* operand) {
    const uint32_t entry = (word >> 24) & 0x1F;
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    if (entry == 5 && t1 == VT_V && t2 == VT_V && static_cast<int16_t>(word & 0xFFFF) == -7 && (word & 0x40000000u)) {
        const uint32_t ref = Load<uint32_t>(operand);
        // Only the plain forms: no index popped, selector in the word.
        if ((ref & 0x80000000u) && (ref & 0x20000000u) && !(ref & 0x10000000u)) return VM_DoPopLocalFast;
    }
    if (entry == 0 && t1 == VT_V && (word & 0x40000000u) && static_cast<int16_t>(word & 0xFFFF) == -7) {
        const uint32_t ref = Load<uint32_t>(operand);
        // A plain local read: no index, selector in the word, no array write, no offset.
        if ((ref & 0xF0000000u) == 0xA0000000u) return VM_DoPushLocalVarFast;
    }
    if (entry == 0 && (word & 0x40000000u) && (t1 == VT_D || t1 == VT_I || t1 == VT_L || t1 == VT_B))
        return VM_DoPushConstFast;
    if (entry == 7 && ((word >> 8) & 0xF) == 0 && ((word >> 16) & 0xFF) == 0x52) return VM_DoConvIntToVarFast;
    if (entry == 7 && ((word >> 8) & 0xF) == 0 && ((word >> 16) & 0xFF) == 0x50) return VM_DoConvRealToVarFast;
    if (entry == 25 && t1 == VT_I && (word & 0x40000000u)) {
        const int32_t id = Load<int32_t>(operand);
        if (id >= 0 && id < SCRIPT_ID_BASE) return VM_DoCallBuiltinFast;
        if (id >= SCRIPT_ID_BASE && id < 500000 && id != 499999) return VM_DoCallScriptFast;
    }
    return kVMDispatch[entry];
}

void FailPrepared(VMPrepared* p, int32_t at, const char* text) {
    if (p->errorAt >= 0) return;
    p->errorAt = at;
    std::snprintf(p->error, sizeof p->error, "%s", text);
}

void FreeStackBlock(VMExec* ctx) {
    if (!ctx->stack) return;
    if (ctx->pooled)
        g_VMStackBucket.Free(ctx->stack);
    else
        MM_Free(ctx->stack);
    ctx->stack = nullptr;
}

void ProfilerPush(int32_t kind, int32_t index) {
    if (const auto push = g_RuntimeServices.profilerPush) push(kind, index);
}
void ProfilerPop() {
    if (const auto pop = g_RuntimeServices.profilerPop) pop();
}

int32_t TotalDepth() {
    int32_t total = 0;
    for (VMExec* c = g_VMCurrent; c; c = c->outer) total += c->depth + 1;
    return total;
}

}  // namespace

// ---- switches and hooks ----------------------------------------------------------------------

void VM_SetTrace(bool trace, bool vmTrace) {
    s_trace = trace;
    s_vmTrace = vmTrace;
}
bool VM_VmTraceOn() {
    return s_vmTrace;
}
uint64_t VM_BranchCount() { return g_VMBranchCount; }
void VM_ResetBranchCount() { g_VMBranchCount = 0; }
void VM_SetDebuggerConnected(bool connected) { s_debuggerConnected = connected; }
bool VM_DebuggerConnected() { return s_debuggerConnected; }
VMStepState& VM_StepState() { return s_step; }
void VM_SetBreakpointsActive(bool active) { s_breakpointsActive = active; }
int32_t VM_InstructionLength(uint32_t word) { return InstructionBytes(word); }
void VM_PrepareBuffer(VMBuffer* buffer) {
    if (buffer && buffer->code && buffer->size > 0) VM_Prepare(buffer);
}

uint8_t* VM_DoBreakpoint(uint8_t* sp, VMExec* ctx) {
    uint32_t saved = 0;
    const auto breakpoint = g_DebuggerUpcalls.breakpoint;
    if (!breakpoint || !breakpoint(ctx->bytes + ctx->at, &saved)) return sp;
    if ((saved >> 16) == 0xFFFFu) return sp;  // the word it replaced was a break word itself
    // The replaced instruction runs as if it had never been patched.
    ctx->pc = ctx->at + InstructionBytes(saved);
    return kVMDispatch[(saved >> 24) & 0x1F](saved, sp, ctx->bytes + ctx->at + 4, ctx);
}


void VM_SetStringTable(const uint8_t* file, int64_t fileSize, const uint8_t* entries, int32_t count) {
    s_stringFile = file;
    s_stringFileSize = file ? fileSize : 0;
    s_stringEntries = file ? entries : nullptr;
    s_stringCount = file && entries ? count : 0;
}

namespace {
const std::vector<std::string>* s_debugStrings = nullptr;
}
void VM_SetDebugStrings(const std::vector<std::string>* strings) { s_debugStrings = strings; }
const char* VM_DebugStringConstant(int32_t index) {
    if (!s_debugStrings || index < 0 || static_cast<size_t>(index) >= s_debugStrings->size()) return nullptr;
    return (*s_debugStrings)[static_cast<size_t>(index)].c_str();
}

const char* VM_StringConstant(int32_t index, bool* ok) {
    *ok = index >= 0 && index < s_stringCount;
    if (!*ok) return nullptr;
    const uint32_t offset = Load<uint32_t>(s_stringEntries + 4 * static_cast<size_t>(index));
    if (offset == 0) return nullptr;
    if (static_cast<int64_t>(offset) + 4 > s_stringFileSize) {
        *ok = false;
        return nullptr;
    }
    return reinterpret_cast<const char*>(s_stringFile + offset + 4);
}

// ---- slots left on the stack -----------------------------------------------------------------

void VM_ReleaseSlotsByKinds(const std::vector<uint8_t>& kinds, uint8_t* floor, uint8_t* top) {
    auto width = [](uint8_t kind) { return kind == VMSLOT_VALUE ? 16 : kind == VMSLOT_WITH ? kWithBytes : 8; };
    size_t count = 0;
    uint8_t* p = floor;
    for (; count < kinds.size() && p > top; ++count) {
        p -= width(kinds[count]);
        if (p < top) return;  // a slot across the top: the kinds do not describe this stack
    }
    p = floor;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t kind = kinds[i];
        p -= width(kind);
        if (kind == VMSLOT_STRING) {
            if (SharedString* text = Load<SharedString*>(p)) text->Release();
            Store<SharedString*>(p, nullptr);
        } else if (kind == VMSLOT_VALUE) {
            VM_ReleaseValue(Slot(p));
            RawSet(Slot(p), 0, KIND_UNDEFINED);
        }
    }
}

void VM_ReleaseLeftovers(VMExec* ctx, uint8_t* top) {
    auto* p = static_cast<VMPrepared*>(ctx->prepared);
    if (!p || !ctx->frame || ctx->at < 0 || ctx->at + 4 > ctx->size) return;
    const uint32_t entry = (Load<uint32_t>(ctx->bytes + ctx->at) >> 24) & 0x1F;
    if (entry != 28 && entry != 29) return;  // the kinds found under a ret or an exit only
    if (!p->leftoversChecked) {
        p->leftoversChecked = true;
        auto* layout = new VMEvaluationLayout();
        if (VM_CheckEvaluationLayout(ctx->buffer, layout)) p->leftovers = layout;
        else delete layout;
    }
    if (!p->leftovers) return;
    const auto found = p->leftovers->find(ctx->at);
    if (found == p->leftovers->end()) return;
    uint8_t* const floor = reinterpret_cast<uint8_t*>(ctx->frame) - kStackGuard;
    if (top < ctx->stack || top > floor) return;
    VM_ReleaseSlotsByKinds(found->second, floor, top);
}

// ---- errors ----------------------------------------------------------------------------------

namespace {
void ReportVMError(VMExec* ctx, const char* text) {
    g_ErrorPending = true;
    if (g_ErrorsCaptured) {
        // Stops quietly: the loop leaves at its next check.
        if (ctx) {
            VM_EndCode(ctx);
            ctx->depth = 0;
            ctx->stopped = true;
        }
        return;
    }
    Runtime_ReportError("%s", text);
}
}  // namespace

void VM_Error(VMExec* ctx, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ReportVMError(ctx, message);
}

void VM_CallFailed(VMExec* ctx, uint8_t* args, int32_t argc, const char* format, ...) {
    char message[1024];
    va_list list;
    va_start(list, format);
    std::vsnprintf(message, sizeof message, format, list);
    va_end(list);
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseValue(Slot(args + 16 * i));
    ReportVMError(ctx, message);
    throw VMStopSignal{};
}

void VM_ErrorThrow(VMExec* ctx, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ReportVMError(ctx, message);
    // Errors are being captured: the execution stops at its next check.
    throw VMStopSignal{};
}

// ---- prepared tables -------------------------------------------------------------------------

namespace {

// Shapes of the instructions that fused groups are made of.
bool IsPlainLocalPush(const uint8_t* p) {
    const uint32_t w = Load<uint32_t>(p);
    return (w & 0xFFFFFFFFu) == (0xC0050000u | 0xFFF9u) && (Load<uint32_t>(p + 4) & 0xF0000000u) == 0xA0000000u;
}
bool IsPlainLocalPop(const uint8_t* p) {
    const uint32_t w = Load<uint32_t>(p);
    return w == (0x45550000u | 0xFFF9u) && (Load<uint32_t>(p + 4) & 0xF0000000u) == 0xA0000000u;
}
bool IsRealArith(uint32_t w, uint32_t types) {
    const uint32_t op = w >> 24;
    return (op == 0x0C || op == 0x0D || op == 0x08) && (w & 0xFFFF) == 0 && ((w >> 16) & 0xFF) == types;
}

// Groups the compiler emits for loops over locals, run by one handler when every operand is a
// real (any other value runs the group's instructions one by one):
//   local = local op local     push.v, push.v, add/sub/mul.v.v, pop.v.v (and a b after it)
//   local = local op constant  push.v, push.e (or push.i), add/sub/mul.i.v, pop.v.v (and a b)
//   if (local cmp local)       push.v, push.v, set.v.v (kinds 1-6), bt/bf
//   real constant as a value   push.d, conv.d.v
VMHandler FusedHandlerAt(const uint8_t* code, int32_t at, int32_t size) {
    const uint8_t* p = code + at;
    const int32_t left = size - at;
    if (left >= 28 && IsPlainLocalPush(p) && IsPlainLocalPush(p + 8)) {
        const uint32_t w = Load<uint32_t>(p + 16);
        if (IsRealArith(w, 0x55) && IsPlainLocalPop(p + 20))
            return left >= 32 && (Load<uint32_t>(p + 28) >> 24) == 0xB6 ? VM_FusedLocalArithBranch : VM_FusedLocalArith;
        const uint32_t op = w >> 24;
        if (op == 0x15 && ((w >> 16) & 0xFF) == 0x55 && ((w >> 8) & 0xF) >= 1 && ((w >> 8) & 0xF) <= 6 && (w & 0xF0FF) == 0) {
            const uint32_t b = Load<uint32_t>(p + 20) >> 24;
            if (b == 0xB7 || b == 0xB8) return VM_FusedLocalCompareBranch;
        }
    }
    if (left >= 24 && IsPlainLocalPush(p)) {
        const uint32_t push = Load<uint32_t>(p + 8);
        const int32_t pushBytes = (push >> 16) == 0x800F || (push >> 16) == 0x840F ? 4 : (push >> 16) == 0xC002 ? 8 : 0;
        if (pushBytes && left >= 8 + pushBytes + 12 && IsRealArith(Load<uint32_t>(p + 8 + pushBytes), 0x52) &&
            IsPlainLocalPop(p + 12 + pushBytes))
            return left >= 24 + pushBytes && (Load<uint32_t>(p + 20 + pushBytes) >> 24) == 0xB6
                       ? VM_FusedLocalArithConstBranch
                       : VM_FusedLocalArithConst;
    }
    if (left >= 16 && Load<uint32_t>(p) == 0xC0000000u && Load<uint32_t>(p + 12) == 0x07500000u) return VM_FusedPushRealValue;
    // call.i of a built-in whose result is dropped (popz.v).
    if (left >= 12 && (Load<uint32_t>(p) >> 16) == 0xD902 && Load<int32_t>(p + 4) >= 0 &&
        Load<int32_t>(p + 4) < SCRIPT_ID_BASE && Load<uint32_t>(p + 8) == 0x9E050000u)
        return VM_FusedCallBuiltinDiscard;
    return nullptr;
}

}  // namespace

VMPrepared* VM_Prepare(VMBuffer* buffer) {
    if (buffer->prepared) return static_cast<VMPrepared*>(buffer->prepared);
    auto& cache = PreparedCache();
    uint64_t digest = 1469598103934665603ull;
    for (int32_t i = 0; i < buffer->size; ++i) digest = (digest ^ buffer->code[i]) * 1099511628211ull;
    if (auto it = cache.find(buffer->code); it != cache.end()) {
        if (it->second->size == buffer->size && it->second->digest == digest) {
            buffer->prepared = it->second;
            ++it->second->users;
            return it->second;
        }
        // Other bytes at the address of tables still in use: those keep their tables, this
        // buffer gets its own (outside the cache).
        it->second->code = nullptr;
        cache.erase(it);
    }
    auto* p = new VMPrepared();
    p->code = buffer->code;
    p->size = buffer->size;
    p->digest = digest;
    p->users = 1;
    const uint8_t* code = buffer->code;
    const int32_t size = buffer->size;
    if (size % 4 != 0) FailPrepared(p, size & ~3, "the code length is not a multiple of 4");
    const int32_t size4 = size & ~3;
    int32_t count = 0;
    for (int32_t at = 0; at + 4 <= size4;) {
        const uint32_t word = Load<uint32_t>(code + at);
        const int32_t bytes = InstructionBytes(word);
        ++count;
        if (at + bytes > size4) {
            FailPrepared(p, at, "the operand runs past the end of the code");
            break;
        }
        at += bytes;
    }
    p->count = count;
    p->handlers = static_cast<VMHandler*>(MM_Alloc((static_cast<size_t>(count) + 1) * sizeof(VMHandler)));
    p->offsets = static_cast<int32_t*>(MM_Alloc((static_cast<size_t>(size4) / 4 + 1) * sizeof(int32_t)));
    p->starts = static_cast<int32_t*>(MM_Alloc((static_cast<size_t>(count) + 1) * sizeof(int32_t)));
    for (int32_t i = 0; i < size4 / 4; ++i) p->offsets[i] = -1;
    p->offsets[size4 / 4] = count;
    for (int32_t i = 0; i <= count; ++i) p->starts[i] = size4;
    int32_t n = 0;
    for (int32_t at = 0; at + 4 <= size4 && n < count; ++n) {
        const uint32_t word = Load<uint32_t>(code + at);
        const int32_t bytes = InstructionBytes(word);
        if (at + bytes > size4) break;
        p->offsets[at / 4] = n;
        p->starts[n] = at;
        const uint8_t op = static_cast<uint8_t>(word >> 24);
        if (!ValidOpcode(op)) {
            char text[64];
            std::snprintf(text, sizeof text, "unknown opcode 0x%02X", op);
            FailPrepared(p, at, text);
        } else if (!IsBranchForm(op) && (!ValidType((word >> 16) & 0xF) || !ValidType((word >> 20) & 0xF))) {
            FailPrepared(p, at, "unknown type");
        } else if ((word & 0x40000000u) && ((word >> 16) & 0xF) == VT_S && (op & 0x1F) == 0) {
            bool ok;
            VM_StringConstant(Load<int32_t>(code + at + 4), &ok);
            if (!ok) FailPrepared(p, at, "string index outside the string table");
        }
        p->handlers[n] = ValidOpcode(op) ? ChooseHandler(word, code + at + 4) : nullptr;
        if (VMHandler fused = FusedHandlerAt(code, at, size4)) p->handlers[n] = fused;
        at += bytes;
    }
    p->handlers[count] = nullptr;
    // Branch targets must start an instruction (the end of the code is allowed).
    for (int32_t at = 0; at + 4 <= size4;) {
        const uint32_t word = Load<uint32_t>(code + at);
        const int32_t bytes = InstructionBytes(word);
        if (at + bytes > size4) break;
        const uint8_t op = static_cast<uint8_t>(word >> 24);
        const bool breakEnv = op == 0xBB && ((word >> 16) & 0xFF) == 0xF0;
        if (IsBranchForm(op) && !breakEnv) {
            int32_t offset = static_cast<int32_t>(word << 9) >> 9;
            const int64_t target = static_cast<int64_t>(at) + 4 * static_cast<int64_t>(offset);
            if (target < 0 || target > size4 || (target < size4 && p->offsets[target / 4] < 0))
                FailPrepared(p, at, "branch target outside the code or inside an instruction");
        }
        at += bytes;
    }
    cache[buffer->code] = p;
    buffer->prepared = p;
    return p;
}

void VM_FreePrepared(VMBuffer* buffer) {
    auto* p = static_cast<VMPrepared*>(buffer->prepared);
    if (!p) return;
    // Tables stay while any buffer over the same code still uses them.
    if (--p->users > 0) return;
    auto& cache = PreparedCache();
    if (p->code)
        if (auto it = cache.find(p->code); it != cache.end() && it->second == p) cache.erase(it);
    MM_Free(p->handlers);
    MM_Free(p->offsets);
    MM_Free(p->starts);
    delete p->leftovers;
    delete p;
}

std::string VM_CheckBuffer(VMBuffer* buffer) {
    if (!buffer || !buffer->code) return std::string();
    VMPrepared* p = VM_Prepare(buffer);
    if (p->errorAt < 0) return std::string();
    char text[240];
    std::snprintf(text, sizeof text, "%s at offset %d", p->error, p->errorAt);
    return text;
}

// ---- frames ----------------------------------------------------------------------------------

uint8_t* VM_GrowStack(uint8_t* sp, VMExec* ctx, int32_t need) {
    if (sp - ctx->stack >= need) return sp;
    int32_t newSize = ctx->stackSize + kStackGrowth;
    while (newSize - (ctx->stackSize - (sp - ctx->stack)) < need + kStackReserve) newSize += kStackGrowth;
    auto* block = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(newSize)));
    const int32_t used = static_cast<int32_t>(ctx->stack + ctx->stackSize - sp);
    std::memcpy(block + newSize - used, sp, static_cast<size_t>(used));
    const int32_t frameDistance = ctx->frame ? ctx->Distance(ctx->frame) : -1;
    const int32_t argsDistance = ctx->args ? ctx->Distance(ctx->args) : -1;
    const bool publishedHere = g_CurrentArguments == ctx->args;
    FreeStackBlock(ctx);
    ctx->stack = block;
    ctx->stackSize = newSize;
    ctx->pooled = false;
    if (frameDistance >= 0) ctx->frame = reinterpret_cast<VMFrame*>(ctx->FromEnd(frameDistance));
    if (argsDistance >= 0) ctx->args = reinterpret_cast<RValue*>(ctx->FromEnd(argsDistance));
    if (publishedHere) g_CurrentArguments = ctx->args;
    return ctx->FromEnd(used);
}

namespace {

void Trace(const char* format, const char* name) {
    if (s_trace && g_DebugConsole) g_DebugConsole->Output(format, name ? name : "");
}

void ListOnce(CCode* code) {
    if (!s_vmTrace || !code || !code->bytecode || !g_DebugConsole) return;
    if (TracedCode().emplace(code->bytecode->code, true).second) {
        g_DebugConsole->Output("%s\n", code->name ? code->name : "<code>");
        const std::string listing = VM_ListCode(code->bytecode->code, code->bytecode->size);
        g_DebugConsole->Output("%s", listing.c_str());
    }
}

void EnterCode(VMExec* ctx, CCode* code) {
    ctx->code = code;
    ctx->buffer = code->bytecode;
    ctx->bytes = code->bytecode->code;
    ctx->size = code->bytecode->size & ~3;
    ctx->name = code->name;
    VMPrepared* p = VM_Prepare(code->bytecode);
    ctx->prepared = p;
    ctx->handlers = p->handlers;
    ctx->offsets = p->offsets;
    ctx->starts = p->starts;
    ctx->count = p->count;
    ListOnce(code);
}

// Where a code starts: its start offset when that lies inside the code, else 0.
int32_t StartOffset(const CCode* code) {
    const int32_t size = code->bytecode->size & ~3;
    return code->scriptFlag > 0 && code->scriptFlag < size ? code->scriptFlag : 0;
}

// Why a code cannot run (its offset in *at), or null: a fault found when its tables were made,
// or a start offset that is not the start of an instruction.
const char* CodeFault(const CCode* code, const VMPrepared* p, int32_t* at) {
    if (p->errorAt >= 0) {
        *at = p->errorAt;
        return p->error;
    }
    const int32_t start = StartOffset(code);
    if (start % 4 != 0 || p->offsets[start / 4] < 0) {
        *at = start;
        return "the start offset is inside an instruction";
    }
    return nullptr;
}

}  // namespace

void VM_ReleaseValueSlow(RValue* v) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    else if (v->Kind() == KIND_PTR && (v->flags & RVALUE_FLAG_OWNED)) RValue_SetUndefined(v);
}

uint8_t* VM_PushScriptFrame(CCode* code, int32_t argc, uint8_t* sp, VMExec* ctx, VXObjectBase* locals,
                            bool ownsLocals) {
    if (!code) VM_CallFailed(ctx, sp, argc, "call to non-existent script\n");
    if (!code->bytecode || code->bytecode->size <= 0 || !code->bytecode->code) {
        // Nothing runs: the call's result is undefined, pushed above its arguments.
        if (locals && ownsLocals) VXObjectBase::Free(locals, true);
        sp -= 16;
        RawSet(Slot(sp), 0, KIND_UNDEFINED);
        return sp;
    }
    if (ctx->depth >= VM_MAX_CALL_DEPTH) {
        if (locals && ownsLocals) VXObjectBase::Free(locals, true);
        VM_CallFailed(ctx, sp, argc, "Recursion limit of %d bytecode calls reached in %s", VM_MAX_CALL_DEPTH,
                      code->name ? code->name : "<code>");
    }
    int32_t faultAt = 0;
    if (const char* fault = CodeFault(code, VM_Prepare(code->bytecode), &faultAt)) {
        if (locals && ownsLocals) VXObjectBase::Free(locals, true);
        VM_CallFailed(ctx, sp, argc, "VM error in %s at offset %d: %s", code->name ? code->name : "<code>", faultAt, fault);
    }
    Trace("script call = %s\n", code->name);
    const int32_t declared = code->arguments > argc ? code->arguments : argc;
    sp = VM_GrowStack(sp, ctx, (declared - argc) * 16 + kFrameBytes + kStackGuard + kStackReserve);
    const int32_t argsEnd = ctx->Distance(sp + 16 * argc);
    if (declared > argc) {
        uint8_t* moved = sp - 16 * (declared - argc);
        std::memmove(moved, sp, static_cast<size_t>(argc) * 16);
        for (int32_t i = argc; i < declared; ++i) RawSet(Slot(moved + 16 * i), 0, KIND_UNDEFINED);
        sp = moved;
    }
    auto* frame = reinterpret_cast<VMFrame*>(sp - kFrameBytes);
    frame->marker = kFrameMarker;
    frame->callerPc = ctx->pc;
    frame->callerArgc = g_CurrentArgumentCount;
    frame->callerFrame = ctx->frame ? ctx->Distance(ctx->frame) : -1;
    frame->callerLocalsOwned = ctx->localsOwned;
    frame->callerArgs = ctx->args ? ctx->Distance(ctx->args) : -1;
    frame->argsEnd = argsEnd;
    frame->argc = declared;
    frame->callerSelf = ctx->self;
    frame->callerOther = ctx->other;
    frame->callerCode = ctx->code;
    frame->callerBuffer = ctx->buffer;
    frame->callerLocals = ctx->locals;
    frame->tryTop = nullptr;
    frame->savedPrototype = nullptr;
    frame->code = code;
    frame->callerCurrentSelf = g_CurrentSelf;
    if ((code->codeFlags & static_cast<int32_t>(0x80000000u)) && ctx->self) {
        frame->savedPrototype = ctx->self->prototype;
        VXObjectBase_SetPrototype(ctx->self, code->GetFunctionObject());
    }
    ctx->frame = frame;
    ctx->args = reinterpret_cast<RValue*>(sp);
    ctx->argc = declared;
    g_CurrentArguments = ctx->args;
    g_CurrentArgumentCount = declared;
    g_CurrentSelf = ctx->self;
    EnterCode(ctx, code);
    ctx->pc = StartOffset(code);
    ctx->index = ctx->offsets[ctx->pc / 4];
    if (code->codeFlags & 4) {
        ctx->locals = nullptr;
        ctx->localsOwned = 1;
        if (locals && ownsLocals) {
            VM_ForgetLocalCells(ctx);
            VXObjectBase::Free(locals, true);
        }
    } else if (locals) {
        ctx->locals = locals;
        ctx->localsOwned = ownsLocals ? 0 : 1;
    } else {
        ctx->locals = Locals_Create(0);
        ctx->localsOwned = 0;
    }
    ++ctx->depth;
    ProfilerPush(1, code->index);
    return VM_FrameFloor(frame);
}

uint8_t* VM_PopScriptFrame(uint8_t* /*sp*/, VMExec* ctx) {
    VMFrame* frame = ctx->frame;
    if (!frame || frame->marker != kFrameMarker) VM_ErrorThrow(ctx, "VM frame marker mismatch in %s", ctx->name);
    if (!frame->callerBuffer) return reinterpret_cast<uint8_t*>(frame) + kFrameBytes;
    --ctx->depth;
    ProfilerPop();
    if ((ctx->code->codeFlags & static_cast<int32_t>(0x80000000u)) && ctx->self)
        VXObjectBase_SetPrototype(ctx->self, frame->savedPrototype);
    if (ctx->localsOwned == 0 && ctx->locals) {
        VM_ForgetLocalCells(ctx);
        VXObjectBase::Free(ctx->locals, true);
    }
    while (VMTryRecord* record = frame->tryTop) {
        frame->tryTop = record->previous;
        MM_Free(record);
    }
    // The callee's arguments are released.
    for (int32_t i = 0; i < frame->argc; ++i) VM_ReleaseValue(&ctx->args[i]);
    uint8_t* result = ctx->FromEnd(frame->argsEnd);
    ctx->self = frame->callerSelf;
    ctx->other = frame->callerOther;
    ctx->pc = frame->callerPc;
    ctx->locals = frame->callerLocals;
    ctx->localsOwned = frame->callerLocalsOwned;
    ctx->args = frame->callerArgs >= 0 ? reinterpret_cast<RValue*>(ctx->FromEnd(frame->callerArgs)) : nullptr;
    CCode* caller = frame->callerCode;
    const int32_t callerArgc = frame->callerArgc;
    ctx->frame = frame->callerFrame >= 0 ? reinterpret_cast<VMFrame*>(ctx->FromEnd(frame->callerFrame)) : nullptr;
    ctx->argc = ctx->frame ? ctx->frame->argc : 0;
    g_CurrentSelf = frame->callerCurrentSelf;
    EnterCode(ctx, caller);
    ctx->index = ctx->pc < ctx->size ? ctx->offsets[ctx->pc / 4] : ctx->count;
    g_CurrentArguments = ctx->args;
    g_CurrentArgumentCount = callerArgc;
    return result;
}

RValue* VM_LocalCellSlow(VMExec* ctx, int32_t id, bool create) {
    VXObjectBase* locals = ctx->locals;
    if (!locals) return nullptr;
    VMExec::LocalCacheEntry& e = ctx->localCache[static_cast<uint32_t>(id) % VMExec::kLocalCacheSize];
    RValue* cell = create ? locals->FindOrAddMember(id) : locals->FindMember(id);
    if (cell) e = VMExec::LocalCacheEntry{locals, id, ctx->localsGeneration, cell};
    return cell;
}


// ---- try records and unwinding ---------------------------------------------------------------

void VM_PushTry(VXObjectBase* self, VXObjectBase* other, int32_t catchTarget, int32_t finallyTarget) {
    VMExec* ctx = g_VMCurrent;
    if (!ctx || !ctx->frame) return;
    auto* record = static_cast<VMTryRecord*>(MM_Alloc(sizeof(VMTryRecord)));
    record->previous = ctx->frame->tryTop;
    record->self = self;
    record->other = other;
    // The try hook is a built-in call of two arguments whose result is dropped: the block's
    // stack level is the one below those arguments.
    record->stackPos = ctx->Distance(ctx->sp) - 32;
    record->catchOffset = catchTarget;
    record->finallyOffset = finallyTarget;
    record->argc = g_CurrentArgumentCount;
    record->argsPos = ctx->args ? ctx->Distance(ctx->args) : -1;
    record->contextStackCount = ContextStack_Count();
    ctx->frame->tryTop = record;
}

void VM_PopTry() {
    VMExec* ctx = g_VMCurrent;
    if (!ctx || !ctx->frame || !ctx->frame->tryTop) return;
    VMTryRecord* record = ctx->frame->tryTop;
    ctx->frame->tryTop = record->previous;
    ctx->self = record->self;
    ctx->other = record->other;
    MM_Free(record);
}

namespace {

bool HasHandler() {
    for (VMExec* c = g_VMCurrent; c; c = c->outer) {
        VMFrame* frame = c->frame;
        for (int32_t d = 0; frame && d <= c->depth; ++d) {
            for (VMTryRecord* r = frame->tryTop; r; r = r->previous)
                if (r->catchOffset >= 0 || r->finallyOffset >= 0) return true;
            if (frame->callerFrame < 0 || !frame->callerBuffer) break;
            frame = reinterpret_cast<VMFrame*>(c->FromEnd(frame->callerFrame));
        }
    }
    return false;
}

}  // namespace

// Finds the nearest handler; the frames between are dropped when the target context resumes.
bool VM_Unwind() {
    for (VMExec* c = g_VMCurrent; c; c = c->outer) {
        VMFrame* frame = c->frame;
        for (int32_t d = 0; frame && d <= c->depth; ++d) {
            VMTryRecord* r = frame->tryTop;
            while (r && r->catchOffset < 0 && r->finallyOffset < 0) r = r->previous;
            if (r) {
                s_unwindTarget = c;
                s_unwindRecord = r;
                c->unwindFrame = c->Distance(frame);
                g_ExceptionUnwinding = true;
                return true;
            }
            if (frame->callerFrame < 0 || !frame->callerBuffer) break;
            frame = reinterpret_cast<VMFrame*>(c->FromEnd(frame->callerFrame));
        }
    }
    return false;
}

namespace {

// Resumes this context at the handler that VM_Unwind chose.
uint8_t* ResumeAtHandler(VMExec* ctx, uint8_t* sp) {
    const int32_t target = ctx->unwindFrame;
    while (ctx->frame && ctx->Distance(ctx->frame) != target && ctx->frame->callerBuffer) sp = VM_PopScriptFrame(sp, ctx);
    VMFrame* frame = ctx->frame;
    VMTryRecord* record = s_unwindRecord;
    // Records above the handler's belong to blocks the throw left.
    while (frame->tryTop && frame->tryTop != record) {
        VMTryRecord* dropped = frame->tryTop;
        frame->tryTop = dropped->previous;
        MM_Free(dropped);
    }
    const int32_t resumeAt = record->catchOffset >= 0 ? record->catchOffset : record->finallyOffset;
    // The record is spent: a throw inside the catch block goes to the next outer handler.
    frame->tryTop = record->previous;
    ctx->self = record->self;
    ctx->other = record->other;
    g_CurrentSelf = ctx->self;
    g_ContextStack.count = record->contextStackCount < g_ContextStack.count ? record->contextStackCount
                                                                              : g_ContextStack.count;
    VM_FreeWithListsBelow(ctx, record->stackPos);
    sp = ctx->FromEnd(record->stackPos) - 16;
    new (Slot(sp)) RValue(g_PendingException);
    g_ExceptionUnwinding = false;
    g_CurrentArgumentCount = record->argc;
    g_CurrentArguments = record->argsPos >= 0 ? reinterpret_cast<RValue*>(ctx->FromEnd(record->argsPos)) : nullptr;
    MM_Free(record);
    s_unwindTarget = nullptr;
    s_unwindRecord = nullptr;
    ctx->unwindFrame = -1;
    VM_SetBranchTarget(ctx, resumeAt);
    return sp;
}

}  // namespace

bool VM_ErrorLocation(VMErrorLocation* out) {
    VMExec* ctx = g_VMCurrent;
    if (!ctx || !ctx->code) return false;
    out->codeName = ctx->name;
    const VMBuffer* lines = ctx->code->debugEntry;
    const int32_t entry = VM_FindLineEntry(lines, ctx->at);
    if (entry >= 0 && ctx->code->text) {
        const uint32_t position = VM_LineEntryPosition(lines, entry);
        out->hasDebugTable = true;
        out->scriptName = ctx->name;
        out->line = VM_SourceLineAt(ctx->code->text, position, nullptr);
        static std::string source;
        source = VM_LineTextAt(ctx->code->text, position);
        out->sourceLine = source.c_str();
    }
    return true;
}

VXObjectBase* VM_CurrentFunctionObject() {
    VMExec* ctx = g_VMCurrent;
    return ctx && ctx->code ? ctx->code->functionObject : nullptr;
}

// A code object run from the code table is one profiler section of its own (kind 1, its index).
void VM_ExecuteCall(const VMCall& call) {
    struct Section {
        explicit Section(const CCode* code) { ProfilerPush(1, code ? code->index : -1); }
        ~Section() { ProfilerPop(); }
    } section(call.code);
    VM_ExecuteCode(call.code, call.self, call.other, call.result, call.locals, call.argc, call.args);
}

namespace {

// Frees every list of a context and its try records (the execution is leaving).
void WindUp(VMExec* ctx) {
    VM_FreeWithListsBelow(ctx, 0);
    while (ctx->frame) {
        VMFrame* frame = ctx->frame;
        while (VMTryRecord* record = frame->tryTop) {
            frame->tryTop = record->previous;
            MM_Free(record);
        }
        if (!frame->callerBuffer) break;
        if (ctx->localsOwned == 0 && ctx->locals) {
            VM_ForgetLocalCells(ctx);
            VXObjectBase::Free(ctx->locals, true);
        }
        for (int32_t i = 0; i < frame->argc; ++i) VM_ReleaseValue(&ctx->args[i]);
        ProfilerPop();
        if ((ctx->code->codeFlags & static_cast<int32_t>(0x80000000u)) && ctx->self)
            VXObjectBase_SetPrototype(ctx->self, frame->savedPrototype);
        ctx->locals = frame->callerLocals;
        ctx->localsOwned = frame->callerLocalsOwned;
        ctx->code = frame->callerCode;
        ctx->args = frame->callerArgs >= 0 ? reinterpret_cast<RValue*>(ctx->FromEnd(frame->callerArgs)) : nullptr;
        ctx->frame = frame->callerFrame >= 0 ? reinterpret_cast<VMFrame*>(ctx->FromEnd(frame->callerFrame)) : nullptr;
        --ctx->depth;
    }
}

// The code of the current frame has ended: a called script's frame returns 0 to its caller,
// and the bottom frame leaves the loop (true).
bool CodeEnded(VMExec* ctx, uint8_t*& sp) {
    if (ctx->depth > 0 && !ctx->stopped) {
        sp = VM_PopScriptFrame(sp, ctx);
        sp -= 16;
        SetRealRaw(Slot(sp), 0.0);
        return false;
    }
    return true;
}

// One instruction's dispatch with the debug loop's differences.
uint8_t* StepDebug(VMExec* ctx, uint8_t* sp, uint32_t word) {
    if (s_step.mode >= 0 || s_step.breakRequested) {
        const int32_t line = VM_LineForOffset(ctx->code, ctx->at);
        const char* text = ctx->code->text;
        const int32_t depth = TotalDepth();
        bool stop = s_step.breakRequested;
        if (!stop && text && *text && (text != s_step.lastText || line != s_step.lastLine)) {
            if (s_step.mode == 0) stop = true;
            else if (depth <= s_step.savedDepth && (s_step.mode != 2 || text != s_step.lastText)) stop = true;
        }
        if (stop) {
            s_step.breakRequested = false;
            s_step.mode = -1;
            s_step.lastText = text;
            s_step.lastLine = line;
            if (const auto stop = g_DebuggerUpcalls.stop) stop(text, line);
        }
    }
    return kVMDispatch[(word >> 24) & 0x1F](word, sp, ctx->bytes + ctx->at + 4, ctx);
}

// The instructions of one context until its code ends or an unwind leaves it. The fast loop
// runs by instruction index through the prepared tables, so the next instruction is known
// without decoding this one's word; the debug loop decodes every word and steps by line.
template <bool kDebug>
uint8_t* RunInstructions(VMExec* ctx, uint8_t* sp) {
    ctx->fastLoop = !kDebug;
    for (;;) {
        if (sp - ctx->stack < kStackReserve) [[unlikely]]
            sp = VM_GrowStack(sp, ctx, kStackReserve);
        if constexpr (kDebug) {
            const int32_t at = ctx->pc;
            if (at >= ctx->size) [[unlikely]] {
                if (CodeEnded(ctx, sp)) return sp;
                continue;
            }
            ctx->at = at;
            const uint8_t* bytes = ctx->bytes + at;
            const uint32_t word = Load<uint32_t>(bytes);
            ctx->pc = at + InstructionBytes(word);
            ctx->sp = sp;
            // Unsigned: a count reset below the last service (a test's) services at once.
            if (g_VMBranchCount - s_serviceBranch >= kServiceBranches) [[unlikely]] {
                s_serviceBranch = g_VMBranchCount;
                if (const auto service = g_DebuggerUpcalls.service) service();
            }
            const int32_t index = ctx->offsets[at >> 2];
            // Idle debugger: no break words in the code and no line to watch, so the prepared
            // table runs the instruction as the fast loop would, fused groups chained (none of
            // them stops, throws or runs other code; the chain comes back here at least on the turn
            // that pumps the messages). A break or a step is only ever asked for between turns;
            // then every word goes through the plain dispatch, which has no fused groups.
            if (!s_breakpointsActive && s_step.mode < 0 && !s_step.breakRequested && index >= 0) [[likely]] {
                ctx->index = index + 1;
                sp = ctx->handlers[index](word, sp, bytes + 4, ctx);
            } else {
                sp = StepDebug(ctx, sp, word);
            }
            g_VMCurrent = ctx;
            // While errors are captured (a debugger evaluation) the first one ends the code: an
            // instruction that failed may have left its stack short of what follows expects.
            if (g_ErrorsCaptured && g_ErrorPending) [[unlikely]]
                throw VMStopSignal{};
        } else {
            const int32_t index = ctx->index;
            if (index >= ctx->count) [[unlikely]] {
                if (CodeEnded(ctx, sp)) return sp;
                continue;
            }
            const VMHandler handler = ctx->handlers[index];
            const uint8_t* bytes = VM_EnterInstruction(ctx, index);
            sp = handler(Load<uint32_t>(bytes), sp, bytes + 4, ctx);
        }
        if (g_ExceptionUnwinding) [[unlikely]] {
            if (s_unwindTarget != ctx) return sp;
            sp = ResumeAtHandler(ctx, sp);
        }
        // Corrupt code that pops more than it pushed reaches the guard below the frame record.
        if (sp > reinterpret_cast<uint8_t*>(ctx->frame) - kStackGuard) [[unlikely]]
            VM_ErrorThrow(ctx, "VM error in %s at offset %d: stack underflow", ctx->name ? ctx->name : "<code>", ctx->at);
    }
}

uint8_t* RunLoop(VMExec* ctx, uint8_t* sp, bool debug) {
    for (;;) {
        g_VMCurrent = ctx;
        try {
            return debug ? RunInstructions<true>(ctx, sp) : RunInstructions<false>(ctx, sp);
        } catch (const VMStopSignal&) {
            VM_EndCode(ctx);
            ctx->depth = 0;
            ctx->halted = true;
            return sp;
        } catch (const VXZSCException& e) {
            g_VMCurrent = ctx;
            if (!HasHandler()) throw;
            RValue value(e.value);
            g_PendingException = value;
            g_ExceptionPending = true;
            VM_Unwind();
            if (s_unwindTarget != ctx) return sp;
            sp = ResumeAtHandler(ctx, sp);
        }
    }
}

}  // namespace

// ---- executions ------------------------------------------------------------------------------

namespace {

// The debugger evaluation running (its code object and its checked stack layout), or null.
struct Evaluation {
    const CCode* code;
    const VMEvaluationLayout* layout;
};
const Evaluation* s_evaluation = nullptr;

// What a debugger evaluation leaves on its stack (slots under its result, or under the operands of
// the instruction where an error stopped it: strings and values that would never be released) is
// released by the kinds the stack check found there. Only in the evaluation's own frame, and only
// when those kinds fit the bytes on the stack exactly.
void ReleaseEvaluationLeftovers(VMExec& ctx, int32_t bottomFrame) {
    const Evaluation* e = s_evaluation;
    if (!e || ctx.code != e->code || g_ExceptionUnwinding || !ctx.frame || ctx.Distance(ctx.frame) != bottomFrame)
        return;
    const auto found = e->layout->find(ctx.at);
    if (found == e->layout->end()) return;
    uint8_t* const floor = reinterpret_cast<uint8_t*>(ctx.frame) - kStackGuard;
    uint8_t* const sp = ctx.sp;
    if (!sp || sp < ctx.stack || sp > floor) return;
    VM_ReleaseSlotsByKinds(found->second, floor, sp);
}

}  // namespace

void VM_ExecuteCode(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* locals,
                    int32_t argc, RValue* args) {
    if (!code || !code->bytecode || !code->bytecode->code || code->bytecode->size <= 0) return;
    if (argc < 0 || !args) argc = 0;
    Trace("script = %s\n", code->name);
    VMExec ctx;
    ctx.self = self;
    ctx.other = other;
    ctx.stack = static_cast<uint8_t*>(g_VMStackBucket.Alloc(false));
    ctx.pooled = true;
    ctx.stackSize = kStackBlock;
    const int32_t n = code->arguments > argc ? code->arguments : argc;
    if (16 * n + 16 + kFrameBytes + kStackGuard + kStackReserve > kStackBlock) {
        g_VMStackBucket.Free(ctx.stack);
        ctx.stackSize = (16 * n + 16 + kFrameBytes + kStackGuard + kStackReserve + kStackGrowth) & ~(kStackGrowth - 1);
        ctx.stack = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(ctx.stackSize)));
        ctx.pooled = false;
    }
    auto* area = reinterpret_cast<RValue*>(ctx.stack + ctx.stackSize - 16 - 16 * n);
    if (argc > 0) std::memcpy(static_cast<void*>(area), args, static_cast<size_t>(argc) * 16);
    for (int32_t i = argc; i < n; ++i) RawSet(&area[i], 0, KIND_UNDEFINED);
    RValue* const savedArgs = g_CurrentArguments;
    const int32_t savedCount = g_CurrentArgumentCount;
    VXObjectBase* const savedCurrentSelf = g_CurrentSelf;
    g_CurrentArguments = area;
    g_CurrentArgumentCount = n;
    g_CurrentSelf = self;
    ctx.args = area;
    ctx.argc = n;
    auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(area) - kFrameBytes);
    std::memset(static_cast<void*>(frame), 0, sizeof(VMFrame));
    frame->marker = kFrameMarker;
    frame->callerFrame = -1;
    frame->callerArgs = -1;
    frame->argc = n;
    frame->code = code;
    ctx.frame = frame;
    uint8_t* sp = VM_FrameFloor(frame);

    VMExec* const outer = g_VMCurrent;
    ctx.outer = outer;
    if (outer) outer->inner = &ctx;
    g_VMCurrent = &ctx;
    EnterCode(&ctx, code);
    ctx.pc = StartOffset(code);
    if (locals) {
        ctx.locals = locals;
        ctx.localsOwned = 1;
    } else {
        ctx.locals = Locals_Create(0);
        ctx.localsOwned = 0;
    }
    // Whatever way the execution leaves, the context is unchained, the caller's arguments get
    // their values back (an assigned argument reaches the caller, and never as a released
    // value), the stack block goes back and an owned locals object is destroyed.
    struct Finish {
        VMExec& ctx;
        VMExec* outer;
        RValue* callerArgs;
        int32_t argc;
        RValue* savedArgs;
        int32_t savedCount;
        VXObjectBase* savedCurrentSelf;
        RValue* area;
        int32_t n;
        int32_t bottomFrame;
        ~Finish() {
            ReleaseEvaluationLeftovers(ctx, bottomFrame);
            WindUp(&ctx);
            if (outer) outer->inner = nullptr;
            g_VMCurrent = outer;
            if (argc > 0) std::memcpy(static_cast<void*>(callerArgs), area, static_cast<size_t>(argc) * 16);
            for (int32_t i = argc; i < n; ++i) VM_ReleaseValue(&area[i]);
            g_CurrentArguments = savedArgs;
            g_CurrentArgumentCount = savedCount;
            g_CurrentSelf = savedCurrentSelf;
            if (ctx.localsOwned == 0 && ctx.locals) VXObjectBase::Free(ctx.locals, true);
            FreeStackBlock(&ctx);
        }
    } finish{ctx, outer, args, argc, savedArgs, savedCount, savedCurrentSelf, area, n, ctx.Distance(frame)};

    int32_t faultAt = 0;
    if (const char* fault = CodeFault(code, ctx.prepared, &faultAt)) {
        VM_Error(&ctx, "VM error in %s at offset %d: %s", ctx.name ? ctx.name : "<code>", faultAt, fault);
        return;
    }
    ctx.index = ctx.offsets[ctx.pc / 4];
    // Captured errors (a debugger evaluation) are checked by the debug loop.
    sp = RunLoop(&ctx, sp, s_debuggerConnected || g_ErrorsCaptured);
    // The returned value is the value on top, when something is left above the bottom frame.
    if (!g_ExceptionUnwinding && !ctx.stopped && ctx.frame && sp < reinterpret_cast<uint8_t*>(ctx.frame) - kStackGuard &&
        ctx.depth == 0) {
        if (result) {
            RValue_SetUndefined(result);
            std::memcpy(static_cast<void*>(result), sp, 16);
        } else {
            VM_ReleaseValue(Slot(sp));
        }
        sp += 16;
        // What the code left under its result (a debugger evaluation's leftovers are released
        // when it finishes, errors included).
        if (sp < reinterpret_cast<uint8_t*>(ctx.frame) - kStackGuard && !(s_evaluation && ctx.code == s_evaluation->code))
            VM_ReleaseLeftovers(&ctx, sp);
    }
    // The stack as the code left it; after a stop, the failed instruction's (set by the loop).
    if (!ctx.halted) ctx.sp = sp;
}

bool VM_CurrentDebugFrame(VMDebugFrame* out) {
    VMExec* ctx = g_VMCurrent;
    if (!ctx || !ctx->code) return false;
    *out = VMDebugFrame{};
    out->code = ctx->bytes;
    out->pc = ctx->at;
    out->codeObject = ctx->code;
    out->self = ctx->self;
    out->other = ctx->other;
    out->locals = ctx->locals;
    out->argc = ctx->argc;
    out->args = ctx->args;
    out->totalDepth = TotalDepth();
    return true;
}

void VM_DebugCallStack(std::vector<VMDebugFrame>* out) {
    out->clear();
    // First the own state of every execution outside the current one ...
    for (VMExec* ctx = g_VMCurrent ? g_VMCurrent->outer : nullptr; ctx; ctx = ctx->outer) {
        if (!ctx->code) continue;
        VMDebugFrame own;
        own.code = ctx->bytes;
        own.pc = ctx->at;
        own.codeObject = ctx->code;
        own.self = ctx->self;
        own.other = ctx->other;
        own.locals = ctx->locals;
        own.argc = ctx->argc;
        own.args = ctx->args;
        out->push_back(own);
    }
    // ... then, execution by execution, its callers' states from its frame records.
    for (VMExec* ctx = g_VMCurrent; ctx; ctx = ctx->outer) {
        int32_t n = 0;
        for (VMFrame* frame = ctx->frame; frame && frame->callerBuffer && n < 100; ++n) {
            if (frame->marker != kFrameMarker) {
                std::fprintf(stderr, "VM frame record corrupt (marker %08x)\n", frame->marker);
                std::abort();
            }
            VMDebugFrame caller;
            caller.code = frame->callerBuffer->code;
            caller.pc = frame->callerPc;
            caller.codeObject = frame->callerCode;
            caller.self = frame->callerSelf;
            caller.other = frame->callerOther;
            caller.locals = frame->callerLocals;
            caller.argc = frame->callerArgc;
            caller.args = frame->callerArgs >= 0 ? reinterpret_cast<RValue*>(ctx->FromEnd(frame->callerArgs)) : nullptr;
            out->push_back(caller);
            frame = frame->callerFrame >= 0 ? reinterpret_cast<VMFrame*>(ctx->FromEnd(frame->callerFrame)) : nullptr;
        }
    }
}

bool VM_EvaluateBuffer(VMBuffer* buffer, VXObjectBase* self, VXObjectBase* other, VXObjectBase* locals,
                       RValue* result) {
    if (!buffer || !buffer->code || buffer->size <= 0) return false;
    VMEvaluationLayout layout;
    if (!VM_CheckBuffer(buffer).empty() || !VM_CheckEvaluationLayout(buffer, &layout)) return false;
    CCode* code = new CCode(0x00FFFFFF);
    code->name = "watch";
    code->text = "";
    code->bytecode = buffer;
    const Evaluation evaluation{code, &layout};
    const Evaluation* const outerEvaluation = s_evaluation;
    s_evaluation = &evaluation;
    const bool savedCapture = g_ErrorsCaptured;
    g_ErrorsCaptured = true;
    g_ErrorPending = false;
    bool ok = true;
    try {
        VM_ExecuteCode(code, self, other, result, locals, 0, nullptr);
    } catch (...) {
        ok = false;
    }
    s_evaluation = outerEvaluation;
    if (g_ErrorPending) ok = false;
    g_ErrorPending = false;
    g_ErrorsCaptured = savedCapture;
    buffer->FreePrepared();
    code->bytecode = nullptr;
    delete code;
    return ok;
}
