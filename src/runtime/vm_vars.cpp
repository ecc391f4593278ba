// The bytecode machine's variable and array instructions: push and pop through variable
// references and instance selectors, dup, popz and the break sub-codes.
#include <cstdint>
#include <cstdio>
#include <new>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/globals.h"
#include "runtime/internal_ops.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "runtime/vm_internal.h"
#include "runtime/world_view.h"

namespace {

// Member id on a function's static object. Break code -7 stores 1.0 under it and break code -6
// tests it, so both must use the same id.
constexpr int32_t kStaticMarkerId = 99999;
// Exclusive limit for break code -1: index 31999 passes and 32000 throws.
constexpr int32_t kArrayIndexLimit = 32000;

// The array whose element break code -4 last addressed. Break code -3 uses it as the context of
// its store and then clears it. It is a plain pointer, and no reference is taken for it here.
RefDynamicArrayOfRValue* s_currentArray = nullptr;
// Holds one array between break codes -8 and -9. There is a single slot, so a second -8 before the
// matching -9 overwrites the first one.
RefDynamicArrayOfRValue* s_savedArray = nullptr;

// A decoded variable reference. The index is ARRAY_INDEX_NONE when the instruction carries none,
// and arrayWrite asks the accessors for the array-creating form of a read.
struct VarRef {
    int32_t id;
    int32_t selector;
    int32_t index;
    bool arrayWrite;
};

// Looked up by name on each call, so it follows a table registered anew. Callers treat a negative
// result as "no argument variable" and fail the access.
int32_t ArgumentVariableId() { return Variable_BuiltIn_Find("argument"); }

// Ids that the built-in selector (-6) reads and writes through the built-in accessors: from that
// of argument_relative (the first built-in that is not an instance variable) up to 9999. Lower
// ids, and higher ones, are self's variables.
bool IsBuiltinSelectorId(int32_t id) {
    if (id >= BUILTIN_ID_LIMIT) return false;
    // Looked up again whenever the table has been registered anew (its size is the witness).
    static int32_t s_tableSize = -1, s_first = -1;
    // The first built-in id is cached between calls. Only a changed table size refreshes it, so a
    // table replaced by one of equal size keeps the old answer.
    if (Variable_BuiltIn_Count() != s_tableSize) {
        s_tableSize = Variable_BuiltIn_Count();
        s_first = Variable_BuiltIn_Find("argument_relative");
    }
    // When argument_relative is not registered, s_first is negative, no id counts as built-in, and
    // the built-in selector falls back to self's variables.
    return s_first >= 0 && id >= s_first;
}

// Pops the parts of a reference: the index (when present), then the selector (when not in the word).
uint8_t* DecodeRef(uint32_t word, uint32_t ref, uint8_t* sp, bool forPush, VarRef* out) {
    // The low 27 bits are the id and the bits above say where the other parts are. For example,
    // 0xA0000000 means id 0, no index on the stack, and the selector in the instruction word.
    out->id = static_cast<int32_t>(ref & 0x07FFFFFFu);
    out->arrayWrite = (ref & 0x10000000u) != 0;
    out->index = ARRAY_INDEX_NONE;
    // A clear top bit means the index is on the stack. A push in array-write form takes an index
    // from the stack even if that bit is set; a pop does not.
    if (!(ref & 0x80000000u) || (forPush && out->arrayWrite)) {
        out->index = Load<int32_t>(sp);
        sp += 8;
    }
    if (ref & 0x20000000u) {
        // The cast to 16 signed bits is what makes negative selectors: 0xFFFF becomes -1 and
        // 0xFFFB becomes -5.
        out->selector = static_cast<int16_t>(word & 0xFFFF);
    } else {
        // The selector lies below the index, so it must be popped second. It fills a whole 8-byte
        // slot although only 4 bytes are read.
        out->selector = Load<int32_t>(sp);
        sp += 8;
    }
    // Moves the selector into the range above 100000: 5 becomes 100005, which no negative case
    // matches, so it takes the default branch of the selector switches.
    if (ref & 0x40000000u) out->selector += 100000;
    return sp;
}

// Stands in for a null name, because the result goes straight into printf-style %s arguments.
const char* VarName(int32_t id) {
    const char* name = Variable_GetName(id);
    return name ? name : "<unknown variable>";
}

bool IsNumberKind(uint32_t kind) {
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

// The object a stack value names; null (after the error) when it names nothing.
VXObjectBase* ResolveTarget(VMExec* ctx, const RValue& value, const VarRef& ref, bool* silent) {
    *silent = false;
    const uint32_t kind = value.Kind();
    // A null object pointer does not return here. It matches neither lookup branch below and ends
    // at the "cannot be resolved" text.
    if (kind == KIND_OBJECT && value.obj) return value.obj;
    if (IsNumberKind(kind) || kind == KIND_STRING) {
        // Numbers and strings are used as selectors, negative ones included, so the lookup gets
        // both self and other. The branch for the remaining kinds refuses negative numbers.
        const int32_t selector = RValue_ToInt32(&value);
        VXObjectBase* found = Instance_FirstOfSelector(ctx->self, ctx->other, selector);
        if (!found) Runtime_ReportError("Unable to find instance for object index %d", selector);
        return found;
    }
    if (kind != KIND_UNDEFINED && kind != KIND_UNSET && kind != KIND_OBJECT) {
        // Any other kind (arrays, pointers, null, vectors...) names an object index or an
        // instance id. Pointers are never taken as objects: most do not point at one.
        const int32_t n = RValue_ToInt32(&value);
        VXObjectBase* found = n >= 0 ? Instance_FirstOfSelector(ctx->self, ctx->other, n) : nullptr;
        if (!found) Runtime_ReportError("Unable to get object for index %d\n", n);
        return found;
    }
    // Reached by undefined, unset and null object values. The text is built once because two
    // different error calls below can use it.
    char text[256];
    std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(&value),
                  VarName(ref.id), ref.id, ref.index);
    // With bad references ignored, null comes back without an error and silent tells the caller
    // so. The push then yields undefined instead of reporting a failed read.
    if (g_VMIgnoreBadReferences) {
        *silent = true;
        return nullptr;
    }
    if (kind == KIND_UNSET) JS_ThrowReferenceError(text);
    else Runtime_ReportError("%s", text);
    return nullptr;
}

bool ReadLocal(VMExec* ctx, const VarRef& ref, RValue* out) {
    VXObjectBase* locals = ctx->locals;
    if (!locals) return false;
    // The last argument asks for the cell to be created, so a plain read leaves a missing local
    // missing, while an array-write read may add it.
    RValue* cell = VM_LocalCell(ctx, ref.id, ref.arrayWrite);
    if (!cell) return false;
    // An array-write read needs an array to index into, so a cell of another kind is made an empty
    // array first. The locals are on the context stack while that array is created.
    if (ref.arrayWrite && cell->Kind() != KIND_ARRAY) {
        ContextStackScope context(locals);
        Array_CreateEmpty(cell);
    }
    return RValue_GetIndexed(out, cell, ctx->self, ref.index, ref.arrayWrite, ref.arrayWrite);
}

RValue* ArgumentCell(int32_t number) {
    // Null covers a negative number, one past the passed count, and a call without arguments.
    // Reads turn it into undefined and stores turn it into a failed store.
    if (number < 0 || number >= g_CurrentArgumentCount || !g_CurrentArguments) return nullptr;
    return &g_CurrentArguments[number];
}

// Argument-scope slot: the frame's own arguments, or a slot of an enclosing function's scope.
RValue* ArgumentScopeCell(VMExec* ctx, int32_t id) {
    // The id packs two bytes: 0x0203 is slot 3 of the scope two levels out. Depth 0 means the
    // running call's own arguments.
    const int32_t depth = (id >> 8) & 0xFF, slot = id & 0xFF;
    if (depth == 0) return ArgumentCell(slot);
    VXObjectBase* scope = ctx->locals;
    // Walks outward from the locals, one link per level. In the scope it reaches, member 0 holds
    // an object whose member 1 holds the arguments object.
    for (int32_t i = 0; i < depth && scope; ++i) scope = scope->poolPrevious;
    RValue* holder = scope ? scope->FindMember(0) : nullptr;
    VXObjectBase* outer = holder ? holder->AsObject() : nullptr;
    RValue* inner = outer ? outer->FindMember(1) : nullptr;
    VXObjectBase* args = inner ? inner->AsObject() : nullptr;
    if (!args) VM_ErrorThrow(ctx, "Unable to find any instance for argument scope '%d / %d'", slot, depth);
    // A slot missing from an enclosing scope is added, while depth 0 returns null for an argument
    // that was not passed.
    return args->FindOrAddMember(slot);
}

VXObjectBase* StaticObject(VMExec* ctx) { return ctx->code ? ctx->code->GetFunctionObject() : nullptr; }

// Reads by selector; false when the read failed.
bool ReadBySelector(VMExec* ctx, const VarRef& ref, RValue* out, bool* instanceRoad) {
    *instanceRoad = false;
    const bool w = ref.arrayWrite;
    switch (ref.selector) {
        case -1: return Variable_GetValue(ctx->self, ref.id, ref.index, out, w, w);
        case -2: return Variable_GetValue(ctx->other, ref.id, ref.index, out, w, w);
        // Fails with the flag set, so that ReportReadFailure words it as a missing instance and
        // not as a plain failed read.
        case -4: g_InstanceNotFound = true; return false;
        case -5: return Variable_Global_Get(ref.id, ref.index, out, w, w);
        case -6:
            // Ids from 100000 that carry the global flag are read from the global object even
            // through the built-in selector, so this test must come before the ones that end at
            // self.
            if (ref.id >= 100000 && Variable_Global_GetFlag(ref.id)) return Variable_Global_Get(ref.id, ref.index, out, w, w);
            if (!IsBuiltinSelectorId(ref.id)) return Variable_GetValue(ctx->self, ref.id, ref.index, out, w, w);
            return Variable_GetBuiltIn(ctx->self, ref.id, ref.index, out);
        case -7: return ReadLocal(ctx, ref, out);
        case -8:
            // A local that already exists under this id wins over self's variable. The lookup does
            // not create one.
            if (ref.id >= 100000 && ctx->locals && ctx->locals->FindMember(ref.id)) return ReadLocal(ctx, ref, out);
            return Variable_GetValue(ctx->self, ref.id, ref.index, out, w, w);
        case -13: {
            RValue* cell = ArgumentScopeCell(ctx, ref.id);
            return cell && RValue_GetIndexed(out, cell, ctx->self, ref.index, w, w);
        }
        case -14: return true;
        case -15: {
            // The id of "argument" itself takes the argument number from the index; ids after it
            // name numbered arguments. If "argument" is 20, id 20 with index 3 is argument 3, and
            // id 23 is argument 2.
            const int32_t a = ArgumentVariableId();
            if (a < 0 || ref.id < a) return false;
            RValue* cell = ref.id == a ? ArgumentCell(ref.index) : ArgumentCell(ref.id - a - 1);
            // An argument that was not passed reads as undefined and counts as a successful read,
            // so no error follows.
            if (!cell) {
                RawSet(out, 0, KIND_UNDEFINED);
                return true;
            }
            // For "argument" the index was already spent on choosing the argument, so it must not
            // index the value a second time.
            return RValue_GetIndexed(out, cell, ctx->self, ref.id == a ? ARRAY_INDEX_NONE : ref.index, w, w);
        }
        case -16: return Variable_GetValue(StaticObject(ctx), ref.id, ref.index, out, w, w);
        default:
            *instanceRoad = true;
            return Variable_VM_GetFromId(ref.selector, ref.id, ref.index, out, w, w);
    }
}

// The selector as the "Variable Get" text shows it: self as self's object index.
int32_t SelectorShown(VMExec* ctx, int32_t selector) {
    // Only for the error text: an instance used as self is shown by its object index instead of
    // -1. Other selectors are shown unchanged.
    if (selector == -1 && ctx->self && ctx->self->objectKind == OBJECT_KIND_INSTANCE)
        return World_View().InstanceObjectIndex(ctx->self);
    return selector;
}

// The checks after a read, in their order: an instance lookup that found nothing, a slot still
// unset, then a failed read (array index, no instance, or the read itself).
void ReportReadFailure(VMExec* ctx, const VarRef& ref, const RValue& out, bool ok, bool instanceRoad) {
    // Comes before the unset test so that a missing instance is named as such and not described as
    // a variable that was never set. A pending index error takes precedence over it.
    if (instanceRoad && !ok && !g_ArrayIndexError.pending && g_InstanceNotFound)
        VM_ErrorThrow(ctx, "Unable to find any instance for object index '%d' name '%s'", ref.selector,
                      Runtime_ObjectName(ref.selector));
    // Tested even when the read succeeded: an accessor can return true and still hand back a slot
    // that was never set.
    if (out.Kind() == KIND_UNSET)
        VM_ErrorThrow(ctx, "Variable %s.%s(%d, %d) not set before reading it.",
                      Variable_VM_ObjectName(ctx->self, ctx->other, ref.selector), VarName(ref.id), ref.id, ref.index);
    if (ok) return;
    if (g_ArrayIndexError.pending) {
        // Cleared before the throw, because control does not come back here and a flag left set
        // would fail the next access too.
        g_ArrayIndexError.pending = 0;
        VM_ErrorThrow(ctx, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                      g_ArrayIndexError.index, g_ArrayIndexError.length, ref.selector, VarName(ref.id), ref.id,
                      ref.index);
    }
    if (g_InstanceNotFound)
        VM_ErrorThrow(ctx, "Unable to find any instance for object index '%d' name '%s'", ref.selector,
                      Runtime_ObjectName(ref.selector));
    VM_ErrorThrow(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", SelectorShown(ctx, ref.selector),
                  VarName(ref.id), ref.id, ref.index);
}

// The key of keyed access as a member name.
std::string KeyName(const RValue& key) {
    RValue text;
    // A failed conversion is reported, and whatever text is left, possibly an empty string, then
    // serves as the name.
    if (JS_ToString(&text, &key) != JS_DONE) Runtime_ReportError("could not convert array-style access key to a string");
    return text.AsCStringOrEmpty();
}

}  // namespace

// ---- push ------------------------------------------------------------------------------------

uint8_t* VM_DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    // Only four bits select the type. The stack grows downwards, so each push lowers sp: by 8
    // bytes for plain values and by 16 for an RValue.
    const uint32_t t = (word >> 16) & 0xF;
    switch (t) {
        case VT_D: case VT_L:
            sp -= 8;
            std::memcpy(sp, operand, 8);
            return sp;
        case VT_I: case VT_B:
            sp -= 8;
            // The whole slot is cleared first because the operand fills only its lower 4 bytes.
            Store<uint64_t>(sp, 0);
            std::memcpy(sp, operand, 4);
            return sp;
        case VT_E:
            sp -= 8;
            Store<uint64_t>(sp, 0);
            // The small integer sits in the instruction word itself, with its sign, so it ranges
            // from -32768 to 32767 and needs no operand.
            Store<int32_t>(sp, static_cast<int16_t>(word & 0xFFFF));
            return sp;
        case VT_S: case VT_DS: {
            bool ok;
            const char* text = t == VT_S ? VM_StringConstant(Load<int32_t>(operand), &ok)
                                         : VM_DebugStringConstant(Load<int32_t>(operand));
            sp -= 8;
            // A missing constant pushes a null pointer. PopStoreValue turns that into undefined
            // and VM_DoPopNull skips it.
            Store<SharedString*>(sp, text ? SharedString::Create(text) : nullptr);
            return sp;
        }
        case VT_V: break;
        default: return sp;
    }
    // Taken before the scope below adds its entry. Setting the count back to this value drops that
    // entry and anything above it before an error is raised or the result is pushed.
    const int32_t savedContext = ContextStack_Count();
    // The entry also goes when the read throws (a getter's error, an argument scope that ends).
    ContextStackScope context(nullptr);
    VarRef ref;
    uint8_t* p = DecodeRef(word, Load<uint32_t>(operand), sp, true, &ref);
    // Cleared before each read, since the failure checks look at this flag and would otherwise see
    // the result of an earlier instruction.
    g_InstanceNotFound = false;
    RValue out;
    bool ok = false, instanceRoad = false;
    if (ref.selector == -9) {
        RValue target;
        // The bytes are moved without taking a new reference, so the target now belongs to this
        // local. Marking the stack slot unset next keeps two owners from releasing one reference.
        std::memcpy(static_cast<void*>(&target), p, 16);
        RawSet(Slot(p), 0, KIND_UNSET);
        bool silent;
        VXObjectBase* object = ResolveTarget(ctx, target, ref, &silent);
        // The ignored case counts as a successful read of undefined. Without ok set to true, it
        // would be indistinguishable from a read that failed.
        if (object) ok = Variable_GetValue(object, ref.id, ref.index, &out, ref.arrayWrite, ref.arrayWrite);
        else if (silent) { RawSet(&out, 0, KIND_UNDEFINED); ok = true; }
        g_ContextStack.count = savedContext;
        if (!silent) ReportReadFailure(ctx, ref, out, ok, false);
        // The result takes the slot the target was in, so this form leaves the stack at the height
        // it had once the reference parts were popped.
        new (Slot(p)) RValue(std::move(out));
        return p;
    }
    if (ref.selector == -10) {
        // The target is on top and the key is 16 bytes below it. Both are taken over, and the
        // result goes into the key's slot, so 32 bytes become 16.
        RValue target, key;
        std::memcpy(static_cast<void*>(&target), p, 16);
        std::memcpy(static_cast<void*>(&key), p + 16, 16);
        RawSet(Slot(p), 0, KIND_UNSET);
        RawSet(Slot(p + 16), 0, KIND_UNSET);
        p += 16;
        const uint32_t kind = target.Kind();
        if (kind == KIND_ARRAY) {
            // An element out of range reads the real 0 and fails the read: the index text.
            ok = RValue_GetIndexed(&out, &target, ctx->self, RValue_ToInt32(&key), false, false);
            g_ContextStack.count = savedContext;
            ReportReadFailure(ctx, ref, out, ok, false);
        } else if (kind == KIND_UNDEFINED || kind == KIND_UNSET) {
            char text[128];
            std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(&target),
                          VarName(ref.id), ref.id, ref.index);
            g_ContextStack.count = savedContext;
            if (kind == KIND_UNSET) JS_ThrowReferenceError(text);
            else Runtime_ReportError("%s", text);
            return p;
        } else {
            // A target that is not an object is tried as an instance selector, so a number can
            // also be used for keyed access.
            VXObjectBase* object = target.AsObject();
            if (!object) {
                const int32_t selector = RValue_ToInt32(&target);
                object = Instance_FirstOfSelector(ctx->self, ctx->other, selector);
                if (!object) {
                    g_ContextStack.count = savedContext;
                    Runtime_ReportError("Unable to get object for index %d\n", selector);
                }
            }
            // Script arrays get the key itself for an element lookup. Other objects get it
            // converted to a member name.
            if (object && object->className && std::strcmp(object->className, "Array") == 0) {
                JSArray_GetElement(&target, &key, &out);
            } else if (object) {
                JS_GetPropertyResolved(object, &out, KeyName(key).c_str());
            }
            // A missing member reads undefined.
            if (out.Kind() == KIND_UNSET) RawSet(&out, 0, KIND_UNDEFINED);
        }
        g_ContextStack.count = savedContext;
        new (Slot(p)) RValue(std::move(out));
        return p;
    }
    ok = ReadBySelector(ctx, ref, &out, &instanceRoad);
    g_ContextStack.count = savedContext;
    ReportReadFailure(ctx, ref, out, ok, instanceRoad);
    // These selectors take no target from the stack, so space for the result is made here, after
    // the checks that may throw.
    p -= 16;
    new (Slot(p)) RValue(std::move(out));
    return p;
}

uint8_t* VM_DoPushLocalVarFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & 0x07FFFFFFu);
    // Does not create the cell. On the general path sp is passed on unchanged, so VM_DoPush
    // decodes the same instruction from the start.
    const RValue* cell = VM_LocalCell(ctx, id, false);
    // Unset cells, objects (a property reads through its getter) and errors take the general path.
    if (!cell || cell->Kind() == KIND_UNSET || cell->Kind() == KIND_OBJECT) return VM_DoPush(word, sp, operand, ctx);
    sp -= 16;
    // Counted kinds need the copy constructor so that the stack holds a reference of its own.
    // Plain numbers can be copied as 16 raw bytes.
    if (RValue_KindNeedsRelease(cell->kind)) new (Slot(sp)) RValue(*cell);
    else std::memcpy(sp, static_cast<const void*>(cell), 16);
    return sp;
}

uint8_t* VM_DoPushConstFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec*) {
    sp -= 8;
    const uint32_t t = (word >> 16) & 0xF;
    if (t == VT_D || t == VT_L) {
        std::memcpy(sp, operand, 8);
    } else {
        Store<uint64_t>(sp, 0);
        std::memcpy(sp, operand, 4);
    }
    return sp;
}

uint8_t* VM_DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & 0x7FFFFFFu);
    // Goes straight to the member without index handling or the selector switch. A null locals
    // object gives the same error as an unset variable.
    RValue* cell = ctx->locals ? ctx->locals->FindMember(id) : nullptr;
    if (!cell || cell->Kind() == KIND_UNSET) VM_ErrorThrow(ctx, "local variable %s(%d) not set before reading it.", VarName(id), id);
    sp -= 16;
    new (Slot(sp)) RValue(*cell);
    return sp;
}

uint8_t* VM_DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & 0x7FFFFFFu);
    RValue* cell = g_GlobalObject ? g_GlobalObject->FindMember(id) : nullptr;
    if (!cell || cell->Kind() == KIND_UNSET)
        VM_ErrorThrow(ctx, "global variable name '%s' index (%d) not set before reading it.", VarName(id), id);
    sp -= 16;
    new (Slot(sp)) RValue(*cell);
    return sp;
}

uint8_t* VM_DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & 0x7FFFFFFu);
    // The mask above keeps the id from being negative, so the upper limit is the only one to test.
    if (id >= Variable_BuiltIn_Count())
        VM_ErrorThrow(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id, Variable_BuiltIn_Count());
    RValue out;
    // Preset so that a variable without an entry or a getter pushes undefined. The getter runs
    // with a null self, unlike reads through selector -6.
    RawSet(&out, 0, KIND_UNDEFINED);
    if (const BuiltinVariableEntry* entry = Variable_BuiltIn_Get(id); entry && entry->getter)
        entry->getter(nullptr, ARRAY_INDEX_NONE, &out);
    sp -= 16;
    new (Slot(sp)) RValue(std::move(out));
    return sp;
}

// ---- pop -------------------------------------------------------------------------------------

namespace {

// Pops the value to store, converted as stores convert it.
uint8_t* PopStoreValue(VMExec* ctx, uint8_t* sp, uint32_t type, bool valueForm, RValue* out) {
    switch (type) {
        case VT_D: SetRealRaw(out, Load<double>(sp)); return sp + 8;
        // 32-bit integers become reals on a store, so a variable set from an integer push holds
        // KIND_REAL.
        case VT_I: SetRealRaw(out, Load<int32_t>(sp)); return sp + 8;
        case VT_B: RawSet(out, 0, KIND_BOOL); out->real = Load<int32_t>(sp) ? 1.0 : 0.0; return sp + 8;
        // Only the value form keeps 64-bit integers. The other form converts to double, which is
        // exact up to 2^53: 9007199254740993 becomes 9007199254740992.
        case VT_L:
            if (valueForm) RawSet(out, static_cast<uint64_t>(Load<int64_t>(sp)), KIND_INT64);
            else SetRealRaw(out, static_cast<double>(Load<int64_t>(sp)));
            return sp + 8;
        case VT_S: {
            // The stack's reference passes to the value without a new count, and FinishStore
            // releases it. A null pointer is stored as undefined.
            SharedString* s = Load<SharedString*>(sp);
            RawSet(out, 0, KIND_STRING);
            out->str = s;
            if (!s) RawSet(out, 0, KIND_UNDEFINED);
            return sp + 8;
        }
        case VT_V: std::memcpy(static_cast<void*>(out), sp, 16); return sp + 16;
        // This type occupies no stack space, so sp comes back unchanged.
        case VT_UNSET: RawSet(out, 0, KIND_UNSET); return sp;
        default: VM_ErrorThrow(ctx, "Pop :: Execution Engine");
    }
}

void StoreLocal(VMExec* ctx, int32_t id, int32_t index, const RValue* value) {
    VXObjectBase* locals = ctx->locals;
    // Without locals the value is dropped, and the caller still reports the store as done.
    if (!locals) return;
    ContextStackScope context(locals);
    RValue* cell = VM_LocalCell(ctx, id, true);
    RValue_SetIndexed(cell, value, ctx->self, index);
}

bool StoreArgument(RValue* cell, const RValue* value, VMExec* ctx, int32_t index) {
    // Makes a store to an argument that was not passed a failure, where a read of it through
    // selector -15 gives undefined.
    if (!cell) return false;
    RValue_SetIndexed(cell, value, ctx->self, index);
    return true;
}

// A built-in variable written through its setter with self; one without a setter is an error
// of its own, not a failed store.
bool StoreBuiltin(VMExec* ctx, const VarRef& ref, const RValue* value) {
    const BuiltinVariableEntry* entry = Variable_BuiltIn_Get(ref.id);
    if (!entry || !entry->setter) {
        Runtime_ReportError("unable to set built in variable %s\n", VarName(ref.id));
        // Returns true because the error is already reported; false would make FinishStore add a
        // second one.
        return true;
    }
    // The setter takes a pointer it may write through, so it gets a copy and the caller's value
    // stays as it was.
    RValue copy(*value);
    return entry->setter(ctx->self, ref.index, &copy);
}

// A value holding a property object (engine structs expose their fields through them).
bool HoldsPropertyObject(const RValue& v) {
    return v.Kind() == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_PROPERTY;
}

// Writes by selector; false when the store failed.
bool StoreBySelector(VMExec* ctx, const VarRef& ref, const RValue* value, uint8_t** sp) {
    // Selectors -9 and -10 also pop their target, which is why sp comes in by pointer: they
    // advance it by 16 and 32 bytes. The other cases leave it alone.
    switch (ref.selector) {
        case -1: return Variable_SetValue(ctx->self, ref.id, ref.index, value);
        case -2: return Variable_SetValue(ctx->other, ref.id, ref.index, value);
        case -5: return Variable_Global_Set(ref.id, ref.index, value);
        case -6:
        case -8:
            if (ref.id >= 100000 && Variable_Global_GetFlag(ref.id)) return Variable_Global_Set(ref.id, ref.index, value);
            if (ref.selector == -6 && IsBuiltinSelectorId(ref.id)) return StoreBuiltin(ctx, ref, value);
            return Variable_SetValue(ctx->self, ref.id, ref.index, value);
        case -7:
            StoreLocal(ctx, ref.id, ref.index, value);
            return true;
        case -9: {
            RValue target;
            std::memcpy(static_cast<void*>(&target), *sp, 16);
            RawSet(Slot(*sp), 0, KIND_UNDEFINED);
            *sp += 16;
            const uint32_t kind = target.Kind();
            // A number names an object or instance id and goes through the checked setter, whereas
            // an object is written directly.
            if (IsNumberKind(kind)) return Variable_SetOnIdChecked(RValue_ToInt32(&target), ref.id, ref.index, value);
            // Only live script objects are targets.
            if (kind == KIND_OBJECT && target.obj) return Variable_SetValue(target.obj, ref.id, ref.index, value);
            // An unresolved target is either reported here or, with bad references ignored,
            // dropped in silence. Both ways end in true so that FinishStore raises no further
            // error.
            if (!g_VMIgnoreBadReferences)
                Runtime_ReportError("Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(&target),
                                    VarName(ref.id), ref.id, ref.index);
            return true;
        }
        case -10: {
            RValue target, key;
            std::memcpy(static_cast<void*>(&target), *sp, 16);
            std::memcpy(static_cast<void*>(&key), *sp + 16, 16);
            RawSet(Slot(*sp), 0, KIND_UNDEFINED);
            RawSet(Slot(*sp + 16), 0, KIND_UNDEFINED);
            *sp += 32;
            if (target.Kind() == KIND_ARRAY) {
                RValue_SetIndexed(&target, value, ctx->self, RValue_ToInt32(&key));
                return true;
            }
            if (VXObjectBase* object = target.AsObject()) {
                const std::string name = KeyName(key);
                ContextStackScope context(object);
                // A member holding a property object takes the write through its setter.
                RValue member;
                // The member is read before anything is written, because an existing property
                // object must receive the value through its setter. JS_Put would replace that
                // object.
                JS_GetProperty(object, &member, name.c_str());
                if (HoldsPropertyObject(member)) RValue_AssignWithSetter(&member, value, object, ARRAY_INDEX_NONE);
                else JS_Put(object, value, name.c_str(), false);
                return true;
            }
            if (!g_VMIgnoreBadReferences) {
                RValue keyText;
                JS_ToString(&keyText, &key);
                Runtime_ReportError("Variable %s[%s](%d, %d) cannot be resolved.", RValue_KindName(&target),
                                    keyText.AsCStringOrEmpty(), ref.id, ref.index);
            }
            return true;
        }
        case -13: return StoreArgument(ArgumentScopeCell(ctx, ref.id), value, ctx, ref.index);
        case -15: {
            // Uses the same numbering as the read: the id of "argument" takes its number from the
            // index, and the ids after it count from argument 0.
            const int32_t a = ArgumentVariableId();
            if (a < 0 || ref.id < a) return false;
            if (ref.id == a) return StoreArgument(ArgumentCell(ref.index), value, ctx, ARRAY_INDEX_NONE);
            return StoreArgument(ArgumentCell(ref.id - a - 1), value, ctx, ref.index);
        }
        case -16: {
            VXObjectBase* object = StaticObject(ctx);
            ContextStackScope context(object);
            return Variable_SetValue(object, ref.id, ref.index, value);
        }
        default:
            // Non-negative selectors name an object or instance. A negative one that no case above
            // handles is a malformed reference and throws.
            if (ref.selector >= 0) return Variable_SetOnIdChecked(ref.selector, ref.id, ref.index, value);
            VM_ErrorThrow(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", ref.selector,
                          VarName(ref.id));
    }
}

uint8_t* DeleteForm(VMExec* ctx, const VarRef& ref, uint8_t* p) {
    RValue out;
    // The answer starts as false. Only a delete hook's result or the local-variable test can
    // change it.
    RawSet(&out, 0, KIND_BOOL);
    out.real = 0.0;
    if (ref.selector == -9 || ref.selector == -10) {
        // The reference (-9) or the key below the target (-10) must exist.
        const RValue* named = Slot(ref.selector == -10 ? p + 16 : p);
        if (named->Kind() == KIND_UNSET) JS_ThrowReferenceError("Cannot find variable to delete");
        if (ref.selector == -10) {
            RValue object, key;
            std::memcpy(static_cast<void*>(&object), p, 16);
            std::memcpy(static_cast<void*>(&key), p + 16, 16);
            RawSet(Slot(p), 0, KIND_UNDEFINED);
            RawSet(Slot(p + 16), 0, KIND_UNDEFINED);
            // Deletion is left to the object's own hook, and its result becomes the answer. An
            // object without a hook answers false.
            if (VXObjectBase* o = object.AsObject(); o && o->deleteHook) {
                RValue result;
                o->deleteHook(o, &result, KeyName(key).c_str(), false);
                out = result;
            }
            p += 32;
        } else {
            // The target is only released and nothing is deleted, so this form answers false.
            VM_ReleaseValue(Slot(p));
            p += 16;
        }
    } else if (ref.selector == -7) {
        RValue* cell = ctx->locals ? ctx->locals->FindMember(ref.id) : nullptr;
        // True only for a local that exists and holds undefined; the lookup does not create one.
        out.real = cell && cell->Kind() == KIND_UNDEFINED ? 1.0 : 0.0;
    }
    // Every path pushes one 16-byte answer. After selector -9 it takes the target's place, and
    // after -10 it leaves the stack 16 bytes shorter.
    p -= 16;
    new (Slot(p)) RValue(std::move(out));
    return p;
}

uint8_t* FinishStore(VMExec* ctx, const VarRef& ref, bool ok, RValue* value, uint8_t* p) {
    // Released before the checks, because the throws below do not return and the reference would
    // otherwise stay held.
    VM_ReleaseValue(value);
    // The index error is reported once, where it happened, so one failed store does not fail
    // every later one.
    if (g_ArrayIndexError.pending) {
        g_ArrayIndexError.pending = 0;
        VM_ErrorThrow(ctx, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", ref.index,
                      g_ArrayIndexError.length, ref.selector, VarName(ref.id), ref.id, ref.index);
    }
    if (!ok) {
        // While the write lock is held, a refused store is explained by the rollback text and not
        // by the read-only guess.
        if (g_ManagedWriteLock > 0)
            VM_ErrorThrow(ctx, "Pop :: Execution Error - Variable set failed %s. %s", VarName(ref.id), g_RollbackErrorText);
        VM_ErrorThrow(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(ref.id));
    }
    return p;
}

}  // namespace

uint8_t* VM_DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    if (t1 == VT_E) {
        // Swap form: the top value moves m bytes down the stack.
        const int32_t w = t2 <= VT_S ? kSlotWidth[t2] : 0;
        // The low byte counts 4-byte words. With an 8-byte value and a count of 4, m is 16: the
        // next 16 bytes move up to sp and the value lands at sp + 16.
        const int32_t m = 4 * static_cast<int8_t>(word & 0xFF);
        uint8_t saved[16];
        std::memcpy(saved, sp, static_cast<size_t>(w));
        if (m > 0) {
            std::memmove(sp, sp + w, static_cast<size_t>(m));
            std::memcpy(sp + m, saved, static_cast<size_t>(w));
        }
        // The second byte, also signed and in 4-byte words, then adjusts the stack pointer. Zero
        // leaves the height as it was.
        return sp + 4 * static_cast<int8_t>((word >> 8) & 0xFF);
    }
    if (t1 != VT_I && t1 != VT_V) VM_ErrorThrow(ctx, "Pop :: Execution Error - Instruction malformed");
    // Without an operand the default word stands for id 0, no index, and the selector taken from
    // the instruction word.
    const uint32_t refWord = (word & 0x40000000u) ? Load<uint32_t>(operand) : 0xA0000000u;
    RValue value;
    VarRef ref;
    uint8_t* p = sp;
    // The two forms differ in stack order. Here the value is on top with the reference parts below
    // it; in the other form the reference parts come first and the value lies deepest.
    if (t1 == VT_I) {
        p = PopStoreValue(ctx, p, t2, false, &value);
        p = DecodeRef(word, refWord, p, false, &ref);
    } else {
        p = DecodeRef(word, refWord, p, false, &ref);
        if (t2 == VT_DELETE) return DeleteForm(ctx, ref, p);
        // The stack-top and keyed targets lie between the reference parts and the value.
        const int32_t targets = ref.selector == -9 ? 16 : ref.selector == -10 ? 32 : 0;
        uint8_t* valueAt = p + targets;
        uint8_t* after = PopStoreValue(ctx, valueAt, t2, true, &value);
        if (t2 == VT_V && (refWord & 0x10000000u)) value.flags &= ~2u;
        bool ok = StoreBySelector(ctx, ref, &value, &p);
        (void)p;
        // The result is the position past the value, not p: p stops after the target and would
        // leave the value on the stack.
        return FinishStore(ctx, ref, ok, &value, after);
    }
    const bool ok = StoreBySelector(ctx, ref, &value, &p);
    // The value was popped first here, so p, moved past any target by the store, is already the
    // final height.
    return FinishStore(ctx, ref, ok, &value, p);
}

uint8_t* VM_DoPopLocalFast(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & 0x07FFFFFFu);
    RValue* value = Slot(sp);
    if (VXObjectBase* locals = ctx->locals) {
        RValue* cell = VM_LocalCell(ctx, id, true);
        // Number over number needs no release, context entry or index handling, so the cell is
        // overwritten in place.
        if (cell->kind == KIND_REAL && value->kind == KIND_REAL) {
            cell->real = value->real;
            cell->flags = value->flags;
            return sp + 16;
        }
        ContextStackScope context(locals);
        RValue_SetIndexed(cell, value, ctx->self, ARRAY_INDEX_NONE);
    }
    // Also reached without locals, so the value is released even when there was nowhere to store
    // it.
    VM_ReleaseValue(value);
    return sp + 16;
}

// ---- dup -------------------------------------------------------------------------------------

uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    const uint32_t type = (word >> 16) & 0xFF;
    if (type > VT_S) return sp;
    const uint32_t field = word & 0xFFFF;
    const int32_t w = kSlotWidth[type];
    if (field & 0x8000) {
        if (type != VT_I && type != VT_V)
            Runtime_ReportError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
        // Swaps the top d values with the e values below them. With d = 1 and e = 2, the order A,
        // B, C from the top becomes B, C, A.
        const int32_t d = static_cast<int32_t>(field & 0x7FF), e = static_cast<int32_t>((field >> 11) & 0xF);
        if (d == 0 || e == 0) return sp;
        std::vector<uint8_t> saved(sp, sp + d * w);
        std::memmove(sp, sp + d * w, static_cast<size_t>(e * w));
        std::memcpy(sp + e * w, saved.data(), static_cast<size_t>(d * w));
        return sp;
    }
    // The field holds the count less one, so 0 duplicates a single value.
    const int32_t n = static_cast<int32_t>(field & 0x7FFF) + 1;
    // Up to 32,768 values: make room first.
    if (sp - ctx->stack < n * w + 1024) {
        const int32_t offset = static_cast<int32_t>(sp - ctx->stack);
        (void)offset;
        // The returned pointer must replace sp, since growing may move the stack. The extra 1024
        // bytes leave headroom beyond the copies.
        sp = VM_GrowStack(sp, ctx, n * w + 1024);
    }
    uint8_t* dst = sp - n * w;
    // The block is copied whole, so the copies keep their order and the former top value is on top
    // again.
    std::memcpy(dst, sp, static_cast<size_t>(n * w));
    if (type == VT_V) {
        for (int32_t i = 0; i < n; ++i) {
            RValue* v = Slot(dst + 16 * i);
            // The raw copy duplicated a reference without counting it. Building the value again
            // from its source gives the copy a reference of its own, so both can be released.
            if (RValue_KindNeedsRelease(v->kind)) new (v) RValue(*Slot(sp + 16 * i));
        }
    } else if (type == VT_S) {
        for (int32_t i = 0; i < n; ++i) {
            SharedString* s = Load<SharedString*>(dst + 8 * i);
            // Each string slot is released separately when popped, so each copy gets its own
            // string. The length is passed along with the text.
            Store<SharedString*>(dst + 8 * i, s ? SharedString::Create(s->text, s->Length()) : nullptr);
        }
    }
    return dst;
}

// ---- popz and the break words ----------------------------------------------------------------

namespace {

RValue* ArrayHolder(RValue* v) {
    // Follows the element pointer that break code -4 leaves on the stack, so nested arrays can be
    // indexed step by step. A value that is no such pointer is its own holder.
    if (v->Kind() == KIND_PTR && v->ptr) return static_cast<RValue*>(v->ptr);
    return v;
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, VMExec* ctx) {
    // The sub-code is signed: a low half of 0xFFFC selects case -4.
    const int16_t code = static_cast<int16_t>(word & 0xFFFF);
    switch (code) {
        case 0:
            // A breakpoint: the debugger's hook waits and the replaced word runs.
            return VM_DoBreakpoint(sp, ctx);
        case -1: {
            // Only checks the index and leaves it on the stack for the instruction that uses it.
            const int32_t index = Load<int32_t>(sp);
            if (index < 0) VM_ErrorThrow(ctx, "Array index must be positive");
            if (index >= kArrayIndexLimit) VM_ErrorThrow(ctx, "Array index must be < %d", kArrayIndexLimit);
            return sp;
        }
        case -2: {
            const int32_t index = Load<int32_t>(sp);
            sp += 8;
            RValue* holder = ArrayHolder(Slot(sp));
            RValue out;
            RValue_GetIndexed(&out, holder, ctx->self, index, false, false);
            if (g_ArrayIndexError.pending) {
                g_ArrayIndexError.pending = 0;
                Runtime_ReportError("Variable Index [%d] out of range [%d]", index, g_ArrayIndexError.length);
            }
            // Released only after the read, because the holder may be this very slot. The element
            // then takes its place.
            VM_ReleaseValue(Slot(sp));
            new (Slot(sp)) RValue(std::move(out));
            return sp;
        }
        case -3: {
            const int32_t index = Load<int32_t>(sp);
            // From the top lie an 8-byte index, the 16-byte element pointer and the 16-byte value.
            // That puts the value at sp + 24 and makes 40 bytes to pop.
            RValue* pointer = Slot(sp + 8);
            // Also while errors are captured (a debugger watch) nothing is written without an array.
            if (pointer->Kind() != KIND_PTR || !pointer->ptr) VM_ErrorThrow(ctx, "Array setup incorrect");
            RValue* target = static_cast<RValue*>(pointer->ptr);
            RValue* value = Slot(sp + 24);
            {
                ContextStackScope context(s_currentArray);
                RValue_SetIndexed(target, value, ctx->self, index);
            }
            // Cleared once used, so that a later store does not run with this array as its
            // context.
            s_currentArray = nullptr;
            VM_ReleaseValue(value);
            if (g_ArrayIndexError.pending) {
                g_ArrayIndexError.pending = 0;
                Runtime_ReportError("Variable Index [%d] out of range [%d]", index, g_ArrayIndexError.length);
            }
            return sp + 40;
        }
        // Steps one level into a nested array and creates that level if needed. A store to
        // a[1][2][3] can run this with 1, again with 2, and then break code -3 with 3.
        case -4: {
            const int32_t index = Load<int32_t>(sp);
            sp += 8;
            RValue* holder = ArrayHolder(Slot(sp));
            // These stop the instruction also while errors are captured (a debugger watch).
            if (holder->Kind() != KIND_ARRAY) VM_ErrorThrow(ctx, "variable is not an array");
            // INT32_MAX is refused because the growth below computes index + 1, which would
            // overflow.
            if (index < 0 || index == INT32_MAX || !holder->arr)
                VM_ErrorThrow(ctx, "Variable Index [%d] out of range [%d]", index, holder->arr ? holder->arr->length : 0);
            RefDynamicArrayOfRValue* array = holder->arr;
            if (!array->owner) array->owner = g_CurrentSelf;
            if (index >= array->length) {
                const int32_t old = array->length;
                array->SetLength(index + 1);
                // A length the heap refused leaves the array as it was.
                if (index >= array->length)
                    VM_ErrorThrow(ctx, "Variable Index [%d] out of range [%d]", index, array->length);
                // The gap is filled with 0.0. With length 2 and index 5 the array grows to 6, and
                // elements 2 to 5 become zero before element 5 is made an array.
                for (int32_t i = old; i <= index; ++i) SetRealRaw(array->At(i), 0.0);
            }
            RValue* element = array->At(index);
            // An element of another kind loses its value and becomes an empty array, since the
            // next step needs an array to index.
            if (element->Kind() != KIND_ARRAY) {
                ContextStackScope context(array);
                RValue_SetUndefined(element);
                Array_CreateEmpty(element);
            }
            s_currentArray = array;
            VM_ReleaseValue(Slot(sp));
            RValue* slot = Slot(sp);
            slot->ptr = element;
            slot->flags = 0;
            slot->kind = KIND_PTR;
            return sp;
        }
        case -5:
            // The popped integer is kept as a pointer's bit pattern. Break code -4 gives it as the
            // owner to arrays that have none.
            g_CurrentSelf = reinterpret_cast<VXObjectBase*>(static_cast<intptr_t>(Load<int32_t>(sp)));
            return sp + 8;
        case -6: {
            VXObjectBase* statics = ctx->code ? ctx->code->functionObject : nullptr;
            const RValue* marker = statics ? statics->FindMember(kStaticMarkerId) : nullptr;
            sp -= 8;
            Store<uint64_t>(sp, 0);
            // Pushes 1 once break code -7 has marked this function's statics, and 0 while there is
            // no static object or no marker.
            Store<int32_t>(sp, marker && marker->Kind() != KIND_UNSET ? 1 : 0);
            return sp;
        }
        case -7:
            if (VXObjectBase* statics = StaticObject(ctx)) *statics->FindOrAddMember(kStaticMarkerId) = 1.0;
            return sp;
        case -8:
            s_savedArray = s_currentArray;
            return sp;
        case -9:
            s_currentArray = s_savedArray;
            s_savedArray = nullptr;
            return sp;
        case -10: {
            const RValue* v = Slot(sp);
            // The tested value stays on the stack below the answer. A null pointer or undefined
            // gives 1; an unset value gives 0.
            const bool isNull = v->Kind() == KIND_PTR ? v->ptr == nullptr : v->Kind() == KIND_UNDEFINED;
            sp -= 8;
            Store<uint64_t>(sp, 0);
            Store<int32_t>(sp, isNull ? 1 : 0);
            return sp;
        }
        default:
            VM_ErrorThrow(ctx, "Unhandled break instruction %08x", static_cast<unsigned>(word & 0xFFFF));
    }
}

}  // namespace

uint8_t* VM_DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    // Break words share this entry point and are told apart by a top byte of 0xFF, so they must be
    // caught before the type bits are read.
    if (word >= 0xFF000000u) return DoBreak(word, sp, ctx);
    switch ((word >> 16) & 0xF) {
        case VT_V:
            // Discarding an unset value is an error, because it means the expression named a
            // variable that does not exist.
            if (Slot(sp)->Kind() == KIND_UNSET) {
                JS_ThrowReferenceError("DoPopNull : Could not find variable");
                return sp + 16;
            }
            VM_ReleaseValue(Slot(sp));
            return sp + 16;
        case VT_S:
            // The stack slot owns a reference to its string, so dropping the slot must release it;
            // a null string has nothing to release.
            if (SharedString* s = Load<SharedString*>(sp)) s->Release();
            return sp + 8;
        case VT_D: case VT_L: case VT_F: case VT_I: case VT_B:
            return sp + 8;
        default:
            return sp;
    }
}
