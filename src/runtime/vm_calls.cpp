// The bytecode machine's calls (built-ins, scripts, extension functions and method values)
// and its `with` frames; the dispatch table.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/internal_ops.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "runtime/vm_internal.h"
#include "runtime/world_view.h"
#include "runtime/services.h"

namespace {

// Releases the arguments and puts the result in their place.
uint8_t* ReplaceArguments(uint8_t* sp, int32_t argc, RValue* result) {
    for (int32_t i = 0; i < argc; ++i) {
        RValue* v = Slot(sp + 16 * i);
        if (VM_MayNeedRelease(v->kind)) VM_ReleaseValueSlow(v);
    }
    sp += 16 * argc - 16;
    // Field by field, as the callee has just written them: one wide load over two narrow
    // stores would wait for them to reach the cache.
    RValue* slot = Slot(sp);
    slot->bits = result->bits;
    const uint32_t kind = result->kind;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const uint32_t flags = result->flags;
    slot->flags = flags;
    slot->kind = kind;
    result->kind = KIND_UNDEFINED;
    return sp;
}

class BuiltinCallScope {
public:
    explicit BuiltinCallScope(const char* name)
        : m_savedName(g_CurrentBuiltinName), m_savedSelf(g_CurrentSelf), m_frame(name, -1) {
        g_CurrentBuiltinName = name;
    }
    ~BuiltinCallScope() {
        g_CurrentBuiltinName = m_savedName;
        g_CurrentSelf = m_savedSelf;
    }
    BuiltinCallScope(const BuiltinCallScope&) = delete;
    BuiltinCallScope& operator=(const BuiltinCallScope&) = delete;

private:
    const char* m_savedName;
    VXObjectBase* m_savedSelf;
    StackTraceFrame m_frame;
};

// A call's arguments must lie on the operand stack (corrupt code may claim more).
void CheckArguments(uint8_t* sp, int32_t argc, int32_t extra, VMExec* ctx) {
    if (sp + 16 * static_cast<int64_t>(argc) + extra > reinterpret_cast<uint8_t*>(ctx->frame) - kStackGuard)
        VM_ErrorThrow(ctx, "VM error in %s at offset %d: stack underflow", ctx->name ? ctx->name : "<code>", ctx->at);
}

// kDiscard: the result is dropped at once (a call followed by its popz): the arguments and
// the result are released and nothing takes their place.
template <bool kDiscard = false>
uint8_t* CallBuiltin(int32_t index, int32_t argc, uint8_t* sp, VMExec* ctx) {
    CheckArguments(sp, argc, 0, ctx);
    const BuiltinFunctionEntry* entry = Function_EntryAt(index);
    if (!entry || !entry->function)
        VM_CallFailed(ctx, sp, argc, "attempting to call invalid function with script index %d", index);
    RValue result;
    RawSet(&result, 0, KIND_UNDEFINED);
    ctx->sp = sp;  // the try hook records the stack position
    // A built-in that throws leaves its arguments' slots to be dropped by the handler's stack
    // reset or the end of the execution: what they hold is released first (a thrown value
    // keeps a reference of its own).
    auto releaseArguments = [sp, argc] {
        for (int32_t i = 0; i < argc; ++i) VM_ReleaseValue(Slot(sp + 16 * i));
    };
    {
        BuiltinCallScope scope(entry->Name());
        try {
            entry->function(result, ctx->self, ctx->other, argc, reinterpret_cast<RValue*>(sp));
        } catch (...) {
            releaseArguments();
            throw;
        }
    }
    g_VMCurrent = ctx;
    if (g_ExceptionUnwinding) [[unlikely]] {
        releaseArguments();
        return sp;
    }
    if constexpr (kDiscard) {
        for (int32_t i = 0; i < argc; ++i) {
            RValue* v = Slot(sp + 16 * i);
            if (VM_MayNeedRelease(v->kind)) VM_ReleaseValueSlow(v);
        }
        VM_ReleaseValue(&result);
        return sp + 16 * argc;
    } else {
        return ReplaceArguments(sp, argc, &result);
    }
}

uint8_t* CallScript(int32_t id, int32_t argc, uint8_t* sp, VMExec* ctx) {
    CheckArguments(sp, argc, 0, ctx);
    if (id == 499999) {
        // The script id is the first argument.
        if (argc < 1) VM_ErrorThrow(ctx, "call to non-existent script\n");
        id = RValue_ToInt32(Slot(sp));
        VM_ReleaseValue(Slot(sp));
        sp += 16;
        --argc;
    }
    CScript* script = Script_GetByIndex(id - SCRIPT_ID_BASE);
    if (!script) VM_CallFailed(ctx, sp, argc, "call to non-existent script\n");
    return VM_PushScriptFrame(script->code, argc, sp, ctx, nullptr, false);
}

bool IsNumberKind(uint32_t kind) {
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// Bound arguments of a method ("[[BoundArgs]]", an array), placed before the call's own.
uint8_t* PrependBoundArguments(CScriptRef* method, uint8_t* sp, int32_t* argc, VMExec* ctx) {
    const int32_t boundId = Variable_Find("[[BoundArgs]]");
    if (boundId < 0) return sp;
    const RValue* bound = method->FindMember(boundId);
    if (!bound || bound->Kind() != KIND_ARRAY || !bound->arr || bound->arr->length <= 0) return sp;
    const int32_t n = bound->arr->length;
    sp = VM_GrowStack(sp, ctx, 16 * n + 1024);
    sp -= 16 * n;
    for (int32_t i = 0; i < n; ++i) new (Slot(sp + 16 * i)) RValue(bound->arr->elements[i]);
    *argc += n;
    return sp;
}

uint8_t* CallValue(int32_t argc, uint8_t* sp, VMExec* ctx) {
    CheckArguments(sp, argc, 32, ctx);
    RValue function;
    std::memcpy(static_cast<void*>(&function), sp, 16);
    RawSet(Slot(sp), 0, KIND_UNDEFINED);
    sp += 16;
    // The self value below the function is popped too (one place decides it).
    RValue selfValue;
    std::memcpy(static_cast<void*>(&selfValue), sp, 16);
    RawSet(Slot(sp), 0, KIND_UNDEFINED);
    sp += 16;
    if (IsNumberKind(function.Kind())) {
        const int32_t index = RValue_ToInt32(&function);
        const bool valid = (index >= 0 && index < Function_GetCount()) ||
                           (index >= SCRIPT_ID_BASE && Script_IsValidIndex(index));
        RValue made;
        if (!valid || !Method_CreateForFunctionIndex(&made, index, nullptr))
            Runtime_ReportError("attempting to call invalid function with script index %d", index);
        function = made;
    }
    VXObjectBase* object = function.AsObject();
    if (!object || object->objectKind != OBJECT_KIND_METHOD) {
        if (g_VMIgnoreBadReferences) {
            sp = ReplaceArguments(sp, argc, &function);
            return sp;
        }
        if (function.Kind() == KIND_UNSET) JS_ThrowReferenceError("Invalid callv target");
        else Runtime_ReportError("Invalid callv target #2");
        return sp;
    }
    auto* method = static_cast<CScriptRef*>(object);
    // Self: a method bound to a struct runs on it; else the self value from the stack.
    VXObjectBase* self = ctx->self;
    bool boundStruct = false;
    if (VXObjectBase* bound = method->boundSelf.AsObject()) {
        self = bound;
        boundStruct = true;
    } else if (VXObjectBase* given = selfValue.AsObject()) {
        self = given;
    } else if (IsNumberKind(selfValue.Kind())) {
        const int32_t selector = RValue_ToInt32(&selfValue);
        if (VXObjectBase* found = Instance_FirstOfSelector(ctx->self, ctx->other, selector)) self = found;
        else if (!method->script && method->builtin) Runtime_ReportError("Unable to get object for index %d\n", selector);
    }
    if (boundStruct) sp = PrependBoundArguments(method, sp, &argc, ctx);
    if (method->script && method->script->code && method->script->code->bytecode) {
        CCode* code = method->script->code;
        VXObjectBase* locals = nullptr;
        if (!(code->codeFlags & 4)) {
            locals = Locals_Create(0);
            if (VXObjectBase* scope = method->capturedScope.AsObject()) locals->poolPrevious = scope;
        }
        const bool owns = locals && !(code->codeFlags & 2);
        VXObjectBase* const savedSelf = ctx->self;
        ctx->self = self;
        uint8_t* frame = VM_PushScriptFrame(code, argc, sp, ctx, locals, owns);
        // The frame restores the caller's self on return.
        if (ctx->frame) ctx->frame->callerSelf = savedSelf;
        g_CurrentSelf = ctx->self;
        return frame;
    }
    if (method->builtin) {
        RValue result;
        RawSet(&result, 0, KIND_UNDEFINED);
        ctx->sp = sp;
        {
            ContextStackScope context(nullptr);
            CurrentSelfScope savedSelf;
            // A built-in of fixed count called with fewer reads undefined past the given ones,
            // not the operand stack beyond them.
            RValue* args = reinterpret_cast<RValue*>(sp);
            std::unique_ptr<RValue, void (*)(RValue*)> padded(nullptr, [](RValue* p) { MM_Free(p); });
            if (method->builtinArgumentCount > argc) {
                const int32_t reads = method->builtinArgumentCount;
                padded.reset(static_cast<RValue*>(MM_AllocNoClear(static_cast<size_t>(reads) * sizeof(RValue))));
                if (argc > 0) std::memcpy(static_cast<void*>(padded.get()), args, static_cast<size_t>(argc) * sizeof(RValue));
                for (int32_t i = argc; i < reads; ++i) RawSet(&padded.get()[i], 0, KIND_UNDEFINED);
                args = padded.get();
            }
            method->builtin(result, self, ctx->other, argc, args);
        }
        g_VMCurrent = ctx;
        if (g_ExceptionUnwinding) return sp;
        return ReplaceArguments(sp, argc, &result);
    }
    Runtime_ReportError("Invalid callv target #1");
    return sp;
}

}  // namespace

uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    const uint32_t t = (word >> 16) & 0xF;
    if (t == VT_V) return CallValue(argc, sp, ctx);
    if (t != VT_I || !(word & 0x40000000u)) VM_ErrorThrow(ctx, "DoCall :: Execution Engine type error");
    const int32_t id = Load<int32_t>(operand);
    if (id >= SCRIPT_ID_BASE && id < EXTENSION_ID_BASE) return CallScript(id, argc, sp, ctx);
    if (id >= EXTENSION_ID_BASE) {
        // Extension functions: without a native function of that id the call gives undefined.
        CheckArguments(sp, argc, 0, ctx);
        RValue result;
        RawSet(&result, 0, KIND_UNDEFINED);
        ctx->sp = sp;
        if (const auto call = Runtime_Services().extensionCall)
            call(ctx->self, ctx->other, id - EXTENSION_ID_BASE, argc, reinterpret_cast<RValue*>(sp), &result);
        g_VMCurrent = ctx;
        if (g_ExceptionUnwinding) return sp;
        return ReplaceArguments(sp, argc, &result);
    }
    return CallBuiltin(id, argc, sp, ctx);
}

uint8_t* VM_DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    return CallBuiltin(Load<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF), sp, ctx);
}

namespace {

// call.i of a built-in and the popz.v after it, at `instruction`.
inline uint8_t* CallBuiltinDiscard(const uint8_t* instruction, uint8_t* sp, VMExec* ctx) {
    const uint32_t word = Load<uint32_t>(instruction);
    sp = CallBuiltin<true>(Load<int32_t>(instruction + 4), static_cast<int32_t>(word & 0xFFFF), sp, ctx);
    if (g_ExceptionUnwinding) return sp;
    ctx->pc = VM_OffsetOf(ctx, instruction) + 12;
    ++ctx->index;
    return sp;
}

// What the built-in calls of one run (argument lists of real constants, each followed by its
// call) keep while each call runs, as BuiltinCallScope keeps it for one call: the name current,
// the current self saved, a stack-trace node naming the built-in (line -1). Nothing runs between
// the calls of a run but the pushes, so each call finds what the one before put back: the saved
// values are taken once, at the first call, and the node is made once and only renamed. Each
// call puts them back when it returns; on an exception the destructors do.
class BuiltinRunScope {
public:
    BuiltinRunScope() : m_savedName(g_CurrentBuiltinName), m_savedSelf(g_CurrentSelf) {}
    ~BuiltinRunScope() {
        g_CurrentBuiltinName = m_savedName;
        g_CurrentSelf = m_savedSelf;
    }
    BuiltinRunScope(const BuiltinRunScope&) = delete;
    BuiltinRunScope& operator=(const BuiltinRunScope&) = delete;

    void Enter(const char* name) {
        m_frame.Rename(name);
        m_frame.Push();
        g_CurrentBuiltinName = name;
    }
    void Leave() {
        g_CurrentBuiltinName = m_savedName;
        g_CurrentSelf = m_savedSelf;
        m_frame.Pop();
    }

private:
    const char* const m_savedName;
    VXObjectBase* const m_savedSelf;
    StackTraceFrame m_frame{StackTraceFrame::kUnlinked, -1};
};

// The call.i of a built-in at `instruction` and the popz.v after it, as CallBuiltinDiscard runs
// them, in a run: the stack after the call, or null when an unwind has begun (the arguments'
// values are released then, and their slots stay). kArgc is the call's argument count when it
// is one of the few that argument lists mostly have, else -1 (it is read from the word).
template <int kArgc>
[[gnu::always_inline]] inline uint8_t* CallBuiltinDiscardInRun(BuiltinRunScope& run, const uint8_t* instruction,
                                                               uint8_t* sp, VMExec* ctx) {
    const uint32_t word = Load<uint32_t>(instruction);
    const int32_t function = Load<int32_t>(instruction + 4);
    const int32_t argc = kArgc >= 0 ? kArgc : static_cast<int32_t>(word & 0xFFFF);
    uint8_t* const end = sp + 16 * argc;
    CheckArguments(sp, argc, 0, ctx);
    if (static_cast<uint32_t>(function) >= static_cast<uint32_t>(g_FunctionEntryCount) ||
        !g_FunctionEntries[function].function) [[unlikely]]
        VM_CallFailed(ctx, sp, argc, "attempting to call invalid function with script index %d", function);
    const BuiltinFunctionEntry* entry = &g_FunctionEntries[function];
    RValue result;
    RawSet(&result, 0, KIND_UNDEFINED);
    ctx->sp = sp;  // the try hook records the stack position
    run.Enter(entry->Name());
    try {
        entry->function(result, ctx->self, ctx->other, argc, reinterpret_cast<RValue*>(sp));
    } catch (...) {
        // As CallBuiltin: the arguments' values go before the exception leaves.
        for (uint8_t* v = sp; v != end; v += 16) VM_ReleaseValue(Slot(v));
        throw;
    }
    run.Leave();
    g_VMCurrent = ctx;
    if (g_ExceptionUnwinding) [[unlikely]] {
        for (uint8_t* v = sp; v != end; v += 16) VM_ReleaseValue(Slot(v));
        return nullptr;
    }
    // The arguments as the built-in left them: nothing to release when they are all still reals
    // (one test of all their kinds), else each as CallBuiltin releases it.
    uint32_t kinds = KIND_REAL;
    for (uint8_t* v = sp; v != end; v += 16) kinds |= Slot(v)->kind;
    if (kinds != KIND_REAL) [[unlikely]] {
        for (uint8_t* v = sp; v != end; v += 16)
            if (VM_MayNeedRelease(Slot(v)->kind)) VM_ReleaseValueSlow(Slot(v));
    }
    VM_ReleaseValue(&result);
    return end;
}

}  // namespace

uint8_t* VM_FusedCallBuiltinDiscard(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    return CallBuiltinDiscard(operand - 4, sp, ctx);
}

uint8_t* VM_FusedPushRealValue(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    // A run of real constants (an argument list): each push.d, conv.d.v pair in turn, while
    // the stack has room for it. The prepared table marks every pair by this handler, so the
    // next pair is the instruction two on when its handler is this one (the table ends in a
    // null handler, so the tests never read past it).
    const uint8_t* p = operand - 4;
    int32_t next = ctx->index + 1;  // the instruction after this pair
    const VMHandler* const handlers = ctx->handlers;
    const uint8_t* const low = ctx->stack + 2048;  // the room kept below a pair
    // The pair at p and those after it; p and next end at the instruction after the last.
    auto pushPairs = [&] {
        for (;;) {
            sp -= 16;
            RValue* slot = Slot(sp);
            slot->real = Load<double>(p + 4);
            slot->flags = 0;
            slot->kind = KIND_REAL;
            p += 16;
            if (!(handlers[next] == VM_FusedPushRealValue && sp > low)) return;
            next += 2;
        }
    };
    pushPairs();
    // Then a built-in call whose result is dropped runs here, as the loop would run it next:
    // nothing between them would grow the stack, stop or unwind.
    if (!(handlers[next] == VM_FusedCallBuiltinDiscard && sp > low)) {
        ctx->pc = VM_OffsetOf(ctx, p);
        ctx->index = next;
        return sp;
    }
    // In the fast loop, the next argument list (and its call) runs here too while nothing is left
    // for the loop to see: no unwind, the code goes on, the stack has its room (the call took its
    // arguments from the stack, so nothing lies below the frame). The debug loop has the
    // debugger's checks to make between instructions. Nothing a built-in does moves the code, its
    // tables or the stack block of the running frame (they change only with its frames), and
    // nothing reads the position but the offset of the call (for its messages) until the run
    // ends: the loop's position is set where it ends. (Each pair is a 12-byte push.d and a
    // conv.d.v, the call 8 bytes and the popz 4: the offsets follow from where the pairs end.)
    const bool chained = ctx->fastLoop;
    BuiltinRunScope run;
    for (;;) {
        ctx->at = VM_OffsetOf(ctx, p);
        uint8_t* after;
        switch (Load<uint32_t>(p) & 0xFFFF) {
            case 1: after = CallBuiltinDiscardInRun<1>(run, p, sp, ctx); break;
            case 2: after = CallBuiltinDiscardInRun<2>(run, p, sp, ctx); break;
            case 3: after = CallBuiltinDiscardInRun<3>(run, p, sp, ctx); break;
            case 4: after = CallBuiltinDiscardInRun<4>(run, p, sp, ctx); break;
            default: after = CallBuiltinDiscardInRun<-1>(run, p, sp, ctx); break;
        }
        if (!after) [[unlikely]] {
            // Unwinding: on the popz, as CallBuiltinDiscard leaves it.
            ctx->pc = VM_OffsetOf(ctx, p) + 8;
            ctx->index = next + 1;
            return sp;
        }
        sp = after;
        p += 12;    // past the popz
        next += 2;
        if (!(chained && handlers[next] == VM_FusedPushRealValue && sp > low)) {
            ctx->pc = VM_OffsetOf(ctx, p);
            ctx->index = next;
            return sp;
        }
        next += 2;
        pushPairs();
        if (!(handlers[next] == VM_FusedCallBuiltinDiscard && sp > low)) {
            ctx->pc = VM_OffsetOf(ctx, p);
            ctx->index = next;
            return sp;
        }
    }
}

uint8_t* VM_DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const int32_t id = Load<int32_t>(operand);
    CheckArguments(sp, static_cast<int32_t>(word & 0xFFFF), 0, ctx);
    CScript* script = Script_GetByIndex(id - SCRIPT_ID_BASE);
    if (!script) VM_CallFailed(ctx, sp, static_cast<int32_t>(word & 0xFFFF), "call to non-existent script\n");
    return VM_PushScriptFrame(script->code, static_cast<int32_t>(word & 0xFFFF), sp, ctx, nullptr, false);
}

// ---- with ------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kNotAlive = WORLD_IFLAG_DEAD | WORLD_IFLAG_DEACTIVATED | WORLD_IFLAG_DESTROY_PENDING;

struct Collector {
    std::vector<VXObjectBase*> found;
    int32_t objectIndex = -1;
    const IWorldView* view = nullptr;
};

void CollectLive(VXObjectBase* instance, void* user) {
    auto* c = static_cast<Collector*>(user);
    if (c->view->InstanceFlags(instance) & kNotAlive) return;
    c->found.push_back(instance);
}

void CollectPending(VXObjectBase* instance, void* user) {
    auto* c = static_cast<Collector*>(user);
    if (c->view->InstanceFlags(instance) & kNotAlive) return;
    if (!c->view->ObjectIsOrDescends(c->view->InstanceObjectIndex(instance), c->objectIndex)) return;
    if (std::find(c->found.begin(), c->found.end(), instance) != c->found.end()) return;
    c->found.push_back(instance);
}

// The targets of a selector; `otherBecomesSelf` says whether other becomes the old self.
std::vector<VXObjectBase*> Targets(VMExec* ctx, int32_t selector, bool* otherBecomesSelf) {
    const IWorldView& view = World_View();
    Collector c;
    c.view = &view;
    *otherBecomesSelf = true;
    if (selector == -1 || selector == -6) {
        if (ctx->self) c.found.push_back(ctx->self);
    } else if (selector == -3) {
        view.ForEachActive(CollectLive, &c);
    } else if (selector == -4) {
        *otherBecomesSelf = false;
    } else if (selector == -5) {
        VM_ErrorThrow(ctx, "Cannot use global in with statement");
    } else if (selector == -7) {
        VM_ErrorThrow(ctx, "Cannot use local in with statement");
    } else if (selector >= 100000) {
        VXObjectBase* instance = view.FindInstance(selector);
        if (instance && !(view.InstanceFlags(instance) & kNotAlive)) c.found.push_back(instance);
        else *otherBecomesSelf = false;
    } else if (selector >= 0) {
        c.objectIndex = selector;
        view.ForEachObjectInstance(selector, CollectLive, &c);
        view.ForEachPending(PendingList::Activation, CollectPending, &c);
        view.ForEachPending(PendingList::ObjectChanged, CollectPending, &c);
    } else {
        *otherBecomesSelf = false;
    }
    return c.found;
}

int32_t EnvTarget(const VMExec* ctx, uint32_t word) { return ctx->at + 4 * (static_cast<int32_t>(word << 9) >> 9); }

void FreeList(VXObjectBase** base) {
    if (base) MM_Free(base);
}

}  // namespace

void VM_FreeWithListsBelow(VMExec* ctx, int32_t distance) {
    while (!ctx->withLists.empty() && ctx->withLists.back().first > distance) {
        FreeList(ctx->withLists.back().second);
        ctx->withLists.pop_back();
    }
}

uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    VXObjectBase* const oldSelf = ctx->self;
    VXObjectBase* const oldOther = ctx->other;
    std::vector<VXObjectBase*> targets;
    bool otherBecomesSelf = true;
    bool swap = false;
    if (word & 0x00800000u) {
        RValue* top = Slot(sp);
        VXObjectBase* object = top->AsObject();
        if (!object) VM_ErrorThrow(ctx, "FOo");
        VM_ReleaseValue(top);
        sp += 16;
        targets.push_back(object);
    } else {
        int32_t selector = Load<int32_t>(sp);
        sp += 8;
        if (selector == -9) {
            RValue value;
            std::memcpy(static_cast<void*>(&value), sp, 16);
            RawSet(Slot(sp), 0, KIND_UNDEFINED);
            sp += 16;
            const uint32_t kind = value.Kind();
            if (kind == KIND_UNDEFINED) {
                selector = -4;
            } else if (VXObjectBase* object = value.AsObject()) {
                targets.push_back(object);
                selector = INT32_MIN;
            } else if (IsNumberKind(kind) || kind == KIND_STRING) {
                selector = RValue_ToInt32(&value);
            } else {
                Runtime_ReportError("invalid with reference");
            }
        }
        if (selector == -2) swap = true;
        else if (selector != INT32_MIN) targets = Targets(ctx, selector, &otherBecomesSelf);
    }
    sp -= kWithBytes;
    auto* frame = reinterpret_cast<VMWithFrame*>(sp);
    std::memset(static_cast<void*>(frame), 0, sizeof *frame);
    frame->savedOther = oldOther;
    frame->savedSelf = oldSelf;
    if (swap) {
        ctx->self = oldOther;
        ctx->other = oldSelf;
        g_CurrentSelf = ctx->self;
        return sp;
    }
    if (targets.empty()) {
        // Nothing to run: straight to the popenv, which ends the frame.
        if (otherBecomesSelf) ctx->other = oldSelf;
        VM_SetBranchTarget(ctx, EnvTarget(ctx, word));
        return sp;
    }
    ctx->other = otherBecomesSelf ? oldSelf : oldOther;
    if (targets.size() == 2) {
        frame->mode = 1;
        frame->next = targets[1];
        ctx->self = targets[0];
    } else if (targets.size() >= 3) {
        // Entry 0 null, then every target but the last; the last runs first, the rest backwards.
        const size_t n = targets.size();
        auto* base = static_cast<VXObjectBase**>(MM_Alloc(n * sizeof(VXObjectBase*)));
        base[0] = nullptr;
        for (size_t i = 0; i + 1 < n; ++i) base[i + 1] = targets[i];
        frame->mode = -1;
        frame->base = base;
        frame->cursor = base + n;
        ctx->self = targets[n - 1];
        ctx->withLists.emplace_back(ctx->Distance(sp), base);
    } else {
        ctx->self = targets[0];
    }
    g_CurrentSelf = ctx->self;
    return sp;
}

uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    auto* frame = reinterpret_cast<VMWithFrame*>(sp);
    const bool breakForm = ((word >> 16) & 0xFF) == 0xF0;
    if (!breakForm) {
        if (frame->mode == -1) {
            --frame->cursor;
            if (frame->cursor > frame->base && *frame->cursor) {
                ctx->self = *frame->cursor;
                g_CurrentSelf = ctx->self;
                VM_SetBranchTarget(ctx, EnvTarget(ctx, word));
                return sp;
            }
        } else if (frame->mode == 1) {
            frame->mode = 0;
            ctx->self = frame->next;
            g_CurrentSelf = ctx->self;
            VM_SetBranchTarget(ctx, EnvTarget(ctx, word));
            return sp;
        }
    }
    if (frame->mode == -1) {
        if (!ctx->withLists.empty() && ctx->withLists.back().second == frame->base) ctx->withLists.pop_back();
        FreeList(frame->base);
    }
    ctx->self = frame->savedSelf;
    ctx->other = frame->savedOther;
    g_CurrentSelf = ctx->self;
    return sp + kWithBytes;
}

// ---- dispatch --------------------------------------------------------------------------------

const VMHandler kVMDispatch[32] = {
    VM_DoPush,     VM_DoPushLocal, VM_DoPushGlobal, VM_DoPushBuiltin, VM_DoPushI,  VM_DoPop,     VM_DoDup,
    VM_DoConv,     VM_DoArith,     VM_DoArith,      VM_DoArith,       VM_DoArith,  VM_DoArith,   VM_DoArith,
    VM_DoArith,    VM_DoArith,     VM_DoArith,      VM_DoNeg,         VM_DoNot,    VM_DoArith,   VM_DoArith,
    VM_DoSet,      VM_DoBranch,    VM_DoBranchTrue, VM_DoBranchFalse, VM_DoCall,   VM_DoPushEnv, VM_DoPopEnv,
    VM_DoRet,      VM_DoExit,      VM_DoPopNull,    VM_DoPopNull,
};
