// The bytecode machine's execution state, shared by its source files.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/vm.h"

struct CCode;
struct VMBuffer;
struct VXObjectBase;
struct VMExec;

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);

// Decisions the instruction encoding leaves open, kept here in one place:
// - Every instruction's operand width comes from its first type when bit 30 is set, break words
//   (opcode 0xFF) included: they carry type .e (no operand) as assembled.
// - A call of a value (opcode 0x99) pops both the function value and the self value below it.
// - `popenv` jumps back to the first instruction of the with body (the one after `pushenv`);
//   `pushenv` with no target jumps to its `popenv`, which ends the frame.
// - Try records are heap blocks chained per frame {previous, self, other, stack position,
//   catch, finally, argument count and position, context-stack depth}; resuming at a handler
//   removes its record, so a throw inside a catch goes to the next outer handler.
// - Locals live in the locals object's member map under their variable ids.

// Instruction types.
enum VMType : uint32_t {
    VT_D = 0, VT_F = 1, VT_I = 2, VT_L = 3, VT_B = 4, VT_V = 5, VT_S = 6, VT_DS = 7,
    VT_DELETE = 8, VT_UNSET = 9, VT_E = 15
};

// Operand bytes after the word, by the first type.
constexpr int32_t kOperandWidth[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
// Stack slot bytes by type. Narrow values (int32, float, bool) take 8-byte slots so that every
// value on the stack stays 8-aligned.
constexpr int32_t kSlotWidth[16] = {8, 8, 8, 8, 8, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 8};

inline int32_t InstructionBytes(uint32_t word) {
    return 4 + ((word & 0x40000000u) ? kOperandWidth[(word >> 16) & 0xF] : 0);
}

// Per instruction offset, the kinds of the slots on the stack below those the instruction takes,
// bottom first (see VMSlotKind below).
using VMEvaluationLayout = std::unordered_map<int32_t, std::vector<uint8_t>>;

// The tables one code address gets once; shared by every buffer over it.
struct VMPrepared {
    const uint8_t* code = nullptr;
    int32_t size = 0;
    int32_t users = 0;
    uint64_t digest = 0;  // of the bytes, so a later image at the same address is not mistaken
    VMHandler* handlers = nullptr;  // one per instruction
    int32_t* offsets = nullptr;     // per 4 bytes: instruction index or -1; at the end, count
    int32_t* starts = nullptr;      // per instruction its offset, then the end of the code
    int32_t count = 0;
    int32_t errorAt = -1;  // offset of the first fault, -1 when the code is sound
    char error[160] = {};
    // The slot kinds the stack check finds at each instruction: made the first time the code
    // leaves slots under what it returns, null until then and when the check refuses the code.
    VMEvaluationLayout* leftovers = nullptr;
    bool leftoversChecked = false;
};

struct VMTryRecord {
    VMTryRecord* previous;
    VXObjectBase* self;
    VXObjectBase* other;
    int32_t stackPos;  // distance from the end of the stack block
    int32_t catchOffset;
    int32_t finallyOffset;
    int32_t argc;
    int32_t argsPos;
    int32_t contextStackCount;
};

// A frame record below each frame's arguments.
struct VMFrame {
    uint32_t marker;
    int32_t callerPc;
    int32_t callerArgc;
    int32_t callerFrame;  // distance from the end, -1 for none
    int32_t callerLocalsOwned;
    int32_t callerArgs;   // distance from the end
    int32_t argsEnd;      // this frame's arguments end, distance from the end
    int32_t argc;
    VXObjectBase* callerSelf;
    VXObjectBase* callerOther;
    CCode* callerCode;
    VMBuffer* callerBuffer;  // null: a bottom frame
    VXObjectBase* callerLocals;
    VMTryRecord* tryTop;
    VXObjectBase* savedPrototype;
    CCode* code;
    VXObjectBase* callerCurrentSelf;
};
constexpr uint32_t kFrameMarker = 0xAABBCCDDu;
constexpr int32_t kFrameBytes = (sizeof(VMFrame) + 15) & ~15;
// Undefined values between a frame record and its operand stack: code that pops more than it
// pushed reads these (harmless) and stops with a stack underflow after the instruction.
constexpr int32_t kStackGuard = 32;
inline uint8_t* VM_FrameFloor(VMFrame* frame) {
    uint8_t* floor = reinterpret_cast<uint8_t*>(frame) - kStackGuard;
    for (int32_t i = 0; i < kStackGuard; i += 16) {
        RValue* v = reinterpret_cast<RValue*>(floor + i);
        v->bits = 0;
        v->flags = 0;
        v->kind = KIND_UNDEFINED;
    }
    return floor;
}

// A `with` frame on the stack.
struct VMWithFrame {
    intptr_t mode;  // 0 nothing pending, 1 a second target pending, -1 a list
    VXObjectBase* next;
    VXObjectBase** cursor;
    VXObjectBase** base;
    VXObjectBase* savedOther;
    VXObjectBase* savedSelf;
};
constexpr int32_t kWithBytes = sizeof(VMWithFrame);

struct VMExec {
    VMExec* inner = nullptr;
    VMExec* outer = nullptr;
    uint8_t* stack = nullptr;
    int32_t stackSize = 0;
    bool pooled = false;
    int32_t localsOwned = 1;
    VXObjectBase* locals = nullptr;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    CCode* code = nullptr;
    RValue* args = nullptr;
    int32_t argc = 0;
    const uint8_t* bytes = nullptr;
    VMFrame* frame = nullptr;
    VMBuffer* buffer = nullptr;
    const char* name = nullptr;
    int32_t pc = 0;
    int32_t depth = 0;
    int32_t size = 0;
    int32_t at = 0;
    VMHandler* handlers = nullptr;
    int32_t* offsets = nullptr;
    // The fast loop runs by instruction index: the instruction at `index` starts at
    // starts[index] and the next at starts[index + 1]; index `count` is the end of the code.
    const int32_t* starts = nullptr;
    int32_t count = 0;
    // The fast loop reads index back after every instruction, so it sits apart from pc and at,
    // which are written with it: a wider store merging it with a field below it cannot be
    // forwarded to that narrower read, which would then wait for the store to reach the cache.
    int32_t index = 0;
    VMPrepared* prepared = nullptr;
    uint8_t* sp = nullptr;
    bool stopped = false;
    bool fastLoop = false;  // the fast loop runs the instructions (not the debug loop)
    bool halted = false;  // a stop signal ended the loop (sp is then the failed instruction's)
    // The target context of an unwind: which frame (distance from the end) and which record.
    int32_t unwindFrame = -1;
    std::vector<std::pair<int32_t, VXObjectBase**>> withLists;  // {distance from end, list}
    // Cells of locals by id, valid while their locals object lives (the generation changes
    // whenever the machine frees a locals object, whose address a new one may take).
    struct LocalCacheEntry {
        VXObjectBase* locals;
        int32_t id;
        uint32_t generation;
        RValue* cell;
    };
    static constexpr int32_t kLocalCacheSize = 32;
    LocalCacheEntry localCache[kLocalCacheSize] = {};
    uint32_t localsGeneration = 1;

    int32_t Distance(const void* p) const { return static_cast<int32_t>(stack + stackSize - static_cast<const uint8_t*>(p)); }
    uint8_t* FromEnd(int32_t d) const { return stack + stackSize - d; }
};

extern VMExec* g_VMCurrent;

// Thrown by VM_ErrorThrow when errors are being captured: the execution stops quietly.
struct VMStopSignal {};

// Slot kinds of the evaluation stack check, and per instruction offset the kinds of the slots
// below those the instruction takes (bottom first): what is certainly still on the stack when
// the evaluation ends at or just after that instruction.
enum VMSlotKind : uint8_t { VMSLOT_RAW, VMSLOT_STRING, VMSLOT_VALUE, VMSLOT_WITH };
// VM_CheckEvaluationStack, filling the layout when it passes.
bool VM_CheckEvaluationLayout(const VMBuffer* buffer, VMEvaluationLayout* layout);
// Releases strings and values among the slots from the floor up to top, by kinds the stack check
// found (bottom first): as many slots as the kinds describe below top. Nothing is released when
// a slot of those kinds would lie across top (the kinds do not describe this stack).
void VM_ReleaseSlotsByKinds(const std::vector<uint8_t>& kinds, uint8_t* floor, uint8_t* top);
// Slots that code leaves on its frame under what it returns (pushed and never popped) at the
// ret or exit the context stands on, from top to the frame's floor: released by the kinds the
// stack check finds there, when it can follow the code.
void VM_ReleaseLeftovers(VMExec* ctx, uint8_t* top);

// A break word with sub-code 0 (a breakpoint) and the debugger's string table.
uint8_t* VM_DoBreakpoint(uint8_t* sp, VMExec* ctx);
const char* VM_DebugStringConstant(int32_t index);

// ---- shared helpers ---------------------------------------------------------------------------

[[noreturn]] void VM_ErrorThrow(VMExec* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// VM_ErrorThrow for a call that fails before it takes its arguments (an unknown function, the
// recursion limit): the argc values at `args` are released first, since nothing else will (a
// stopped execution drops its stack without looking at it).
[[noreturn]] void VM_CallFailed(VMExec* ctx, uint8_t* args, int32_t argc, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void VM_Error(VMExec* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

template <class T>
inline T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
inline RValue* Slot(uint8_t* p) { return reinterpret_cast<RValue*>(p); }
inline void RawSet(RValue* v, uint64_t bits, uint32_t kind) {
    v->bits = bits;
    v->flags = 0;
    v->kind = kind;
}
inline void SetRealRaw(RValue* v, double d) {
    v->real = d;
    v->flags = 0;
    v->kind = KIND_REAL;
}

// The member cell of a local variable of the current locals object (made when `create`), or null.
RValue* VM_LocalCellSlow(VMExec* ctx, int32_t id, bool create);
inline RValue* VM_LocalCell(VMExec* ctx, int32_t id, bool create) {
    const VMExec::LocalCacheEntry& e = ctx->localCache[static_cast<uint32_t>(id) % VMExec::kLocalCacheSize];
    if (e.locals == ctx->locals && e.id == id && e.generation == ctx->localsGeneration) return e.cell;
    return VM_LocalCellSlow(ctx, id, create);
}
// A locals object is being freed: cached cells of every locals object are forgotten.
inline void VM_ForgetLocalCells(VMExec* ctx) { ++ctx->localsGeneration; }

// Handlers of the instruction groups.
uint8_t* VM_DoPush(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPushLocalVarFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPushConstFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoConvRealToVarFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_FusedLocalArith(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_FusedLocalArithConst(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_FusedLocalArithBranch(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_FusedLocalArithConstBranch(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_FusedLocalCompareBranch(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_FusedPushRealValue(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_FusedCallBuiltinDiscard(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPushI(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPop(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPopLocalFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoDup(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoConv(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoConvIntToVarFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoArith(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoNeg(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoNot(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoSet(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoBranch(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoBranchTrue(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoBranchFalse(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoCall(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoCallBuiltinFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoCallScriptFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoRet(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* VM_DoExit(uint32_t, uint8_t*, const uint8_t*, VMExec*);

extern const VMHandler kVMDispatch[32];

// Frames.
uint8_t* VM_PushScriptFrame(CCode* code, int32_t argc, uint8_t* sp, VMExec* ctx, VXObjectBase* locals,
                            bool ownsLocals);
uint8_t* VM_PopScriptFrame(uint8_t* sp, VMExec* ctx);
// The offset of a byte of the current code. A handler finds its own instruction's offset from
// its operand pointer (operand - 4) rather than from `at`, which the loop has only just stored.
inline int32_t VM_OffsetOf(const VMExec* ctx, const uint8_t* p) { return static_cast<int32_t>(p - ctx->bytes); }
// Moves onto the instruction at `index`, as the fast loop does before running it; returns its
// first byte.
inline const uint8_t* VM_EnterInstruction(VMExec* ctx, int32_t index) {
    const int32_t at = ctx->starts[index];
    ctx->index = index + 1;
    ctx->at = at;
    ctx->pc = ctx->starts[index + 1];
    return ctx->bytes + at;
}
inline void VM_SetBranchTarget(VMExec* ctx, int32_t target) {
    ctx->pc = target;
    ctx->index = target < ctx->size ? ctx->offsets[target / 4] : ctx->count;
}
// The code ends after the current instruction.
inline void VM_EndCode(VMExec* ctx) {
    ctx->pc = ctx->size;
    ctx->index = ctx->count;
}
void VM_ReleaseValueSlow(RValue* v);
// Whether VM_ReleaseValueSlow may have something to do for a value of this kind: the kinds that
// need a release and pointers, by one test of the kind's low bits (a few other kinds pass too;
// VM_ReleaseValueSlow tests them exactly).
inline bool VM_MayNeedRelease(uint32_t kind) {
    static_assert(KIND_PTR < 32);
    return ((0x46u | (1u << KIND_PTR)) >> (kind & 31u)) & 1u;
}
// Releases a value on the stack (the reference-counted kinds and owned pointers) and leaves it undefined.
inline void VM_ReleaseValue(RValue* v) {
    if (VM_MayNeedRelease(v->kind)) VM_ReleaseValueSlow(v);
    v->bits = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}
// Frees the `with` lists of frames at or below the stack position (distance from the end).
void VM_FreeWithListsBelow(VMExec* ctx, int32_t distance);
extern uint64_t g_VMBranchCount;
// Every 4096th branch keeps the window responsive during long loops.
inline void VM_CountBranch() {
    if ((g_VMBranchCount & 0xFFF) == 0xFFF) [[unlikely]]
        Runtime_PumpMessages();
    ++g_VMBranchCount;
}
const char* VM_StringConstant(int32_t index, bool* ok);
VMPrepared* VM_Prepare(VMBuffer* buffer);
// Makes at least `need` bytes free below sp (the block grows in 16 KB steps); returns the moved sp.
uint8_t* VM_GrowStack(uint8_t* sp, VMExec* ctx, int32_t need);
