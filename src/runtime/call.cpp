/*
 * Runs built-ins, extensions, methods and scripts, and makes the values and objects that stand for
 * them. A call comes in by number, method value or script index; its arguments are converted
 * between pointer arrays and contiguous values, padded with undefined where the callee reads more
 * than it was given, and passed to bytecode or native code. Small scope classes release buffers
 * and restore the current arguments on exit. Methods, function objects and script records found by
 * number or address stay cached until Call_ResetCaches, which must run when the tables behind them
 * are replaced.
 */
#include "runtime/call.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/hash_map.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "runtime/services.h"

RValue* g_CurrentArguments = nullptr;
int32_t g_CurrentArgumentCount = 0;
int32_t g_InstanceVariableSlots = 0;
int32_t g_LocalVariableSlots = 0;
// Method_Call reads this after the callee returns and turns it into result code 2.
bool g_ExceptionUnwinding = false;

namespace {

constexpr int kInlineArguments = 16;

// Caches, made on first use with 8 slots.
CIdHashMap<VXObjectBase*>* s_functionObjectsById = nullptr;   // script index -> function object
CPtrHashMap<CScript*>* s_scriptsByFunction = nullptr;         // compiled function -> script record
CIdHashMap<CScriptRef*>* s_unboundMethodsByNumber = nullptr;  // function number -> method value

// Found on first need by DeclaredLength; while the name is unknown it stays negative and each call
// looks again.
int32_t s_lengthId = -1;

bool IsNumberKind(uint32_t kind) {
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

CScriptRef* AsMethod(const RValue& value) {
    // The object kind is checked before the cast below, so a struct or other object gives null
    // instead of being read as a method.
    if (value.Kind() != KIND_OBJECT || !value.obj || value.obj->objectKind != OBJECT_KIND_METHOD) return nullptr;
    return static_cast<CScriptRef*>(value.obj);
}

// Storage for up to 16 items on the stack, more from the memory manager.
template <class T>
class SmallBuffer {
public:
    // The storage is raw: no item is constructed here or destroyed later, so users must fill it
    // and, if the items own something, destroy them. A count of 16 stays on the stack, 17 goes to
    // the memory manager.
    explicit SmallBuffer(int count) {
        if (count > kInlineArguments) m_heap = static_cast<T*>(MM_AllocNoClear(static_cast<size_t>(count) * sizeof(T)));
    }
    ~SmallBuffer() {
        if (m_heap) MM_Free(m_heap);
    }
    SmallBuffer(const SmallBuffer&) = delete;
    SmallBuffer& operator=(const SmallBuffer&) = delete;
    T* Data() { return m_heap ? m_heap : reinterpret_cast<T*>(m_inline); }

private:
    alignas(T) unsigned char m_inline[kInlineArguments * sizeof(T)];
    T* m_heap = nullptr;
};

// Pointers to contiguous values, for callees with the script signature.
class PointerArray {
public:
    PointerArray(int count, RValue* values) : m_buffer(count) {
        RValue** p = m_buffer.Data();
        // Only addresses are stored, so the values must stay in place for as long as the pointers
        // are used.
        for (int i = 0; i < count; ++i) p[i] = &values[i];
    }
    RValue** Data() { return m_buffer.Data(); }

private:
    SmallBuffer<RValue*> m_buffer;
};

// Counted copies of the arguments, released on every exit.
class CountedCopies {
public:
    CountedCopies(int count, RValue** args) : m_buffer(count), m_count(count) {
        RValue* v = m_buffer.Data();
        // The buffer is raw memory, so each copy is constructed in place; plain assignment would
        // first treat the garbage there as an old value.
        for (int i = 0; i < count; ++i) new (&v[i]) RValue(*args[i]);
    }
    ~CountedCopies() {
        RValue* v = m_buffer.Data();
        // Runs before the buffer member is destroyed, while the memory holding the copies still
        // exists.
        for (int i = 0; i < m_count; ++i) v[i].~RValue();
    }
    RValue* Data() { return m_buffer.Data(); }

private:
    SmallBuffer<RValue> m_buffer;
    int m_count;
};

// The arguments a built-in reads: the given ones, then undefined up to its fixed count, so that
// a call with too few never reads past what the caller passed.
class PaddedArguments {
public:
    PaddedArguments(int count, RValue* args, int32_t reads) : m_buffer(reads > count ? reads : 0), m_args(args) {
        // With enough arguments the caller's own array is used and nothing is copied.
        if (reads <= count) return;
        m_args = m_buffer.Data();
        // The copies are bitwise and are never released, so the references stay with the caller.
        // With count 1 and reads 3, one value is copied and two become undefined.
        if (count > 0) std::memcpy(static_cast<void*>(m_args), args, static_cast<size_t>(count) * sizeof(RValue));
        for (int i = count; i < reads; ++i) {
            m_args[i].bits = 0;
            m_args[i].flags = 0;
            m_args[i].kind = KIND_UNDEFINED;
        }
    }
    RValue* Data() { return m_args; }

private:
    SmallBuffer<RValue> m_buffer;
    RValue* m_args;
};

class CurrentArgumentsScope {
public:
    CurrentArgumentsScope(RValue* args, int32_t count)
        : m_savedArgs(g_CurrentArguments), m_savedCount(g_CurrentArgumentCount) {
        // The previous pair is put back by the destructor, so a script performed from inside
        // another leaves the outer one's arguments as they were.
        g_CurrentArguments = args;
        g_CurrentArgumentCount = count;
    }
    ~CurrentArgumentsScope() {
        g_CurrentArguments = m_savedArgs;
        g_CurrentArgumentCount = m_savedCount;
    }
    CurrentArgumentsScope(const CurrentArgumentsScope&) = delete;
    CurrentArgumentsScope& operator=(const CurrentArgumentsScope&) = delete;

private:
    RValue* m_savedArgs;
    int32_t m_savedCount;
};

// The declared argument count of a method: its "length" member, own or inherited.
int32_t DeclaredLength(VXObjectBase* method) {
    if (s_lengthId < 0) s_lengthId = Variable_Find("length");
    if (s_lengthId < 0) return 0;
    for (VXObjectBase* o = method; o; o = o->prototype) {
        if (const RValue* cell = o->FindMember(s_lengthId)) {
            // An unset cell does not count as a member, so the search goes on to the prototype.
            // The first cell that is set decides, and gives 0 when it holds no number.
            if (cell->Kind() == KIND_UNSET) continue;
            return IsNumberKind(cell->Kind()) ? RValue_ToInt32(cell) : 0;
        }
    }
    return 0;
}

// A bytecode call's locals object and padded arguments; freed on every exit.
class BytecodeCallState {
public:
    ~BytecodeCallState() {
        // Only the block is freed: its values are bitwise copies whose references belong to the
        // caller.
        if (padded) MM_Free(padded);
        if (locals && releaseLocals) VXObjectBase::Free(locals, true);
    }
    VXObjectBase* locals = nullptr;
    bool releaseLocals = false;
    RValue* padded = nullptr;
};

void RunBytecodeMethod(VXObjectBase* self, VXObjectBase* other, RValue& result, CScriptRef* method, int argc,
                       RValue* args) {
    CCode* code = method->script->code;
    if (!code) return;

    // Declared before the arguments object, so it is destroyed after it and the padded block
    // outlives that object's value.
    BytecodeCallState state;
    state.locals = Locals_Create(static_cast<uint32_t>(g_LocalVariableSlots > 0 ? g_LocalVariableSlots : 0));
    // With either of the two low flags set, the locals are not freed when the call ends; flag 1 is
    // also what asks for an arguments object below.
    state.releaseLocals = (code->codeFlags & 3) == 0;
    // The captured scope becomes the parent of the new locals, linked through poolPrevious, which
    // Locals_Create leaves null.
    if (VXObjectBase* scope = method->capturedScope.AsObject()) state.locals->poolPrevious = scope;

    const int32_t declared = DeclaredLength(method);
    // A method declaring 3 that is given 1 argument gets a block of 3, and the bytecode then runs
    // with an argument count of 3. Extra arguments are passed on as they are.
    if (declared > argc) {
        // Bitwise copies of the given arguments, then undefined up to the declared count.
        state.padded = static_cast<RValue*>(MM_Alloc(static_cast<size_t>(declared) * sizeof(RValue)));
        if (argc > 0) std::memcpy(static_cast<void*>(state.padded), args, static_cast<size_t>(argc) * sizeof(RValue));
        for (int32_t i = argc; i < declared; ++i) {
            state.padded[i].bits = 0;
            state.padded[i].flags = 0;
            state.padded[i].kind = KIND_UNDEFINED;
        }
        args = state.padded;
        argc = declared;
    }

    RValue argumentsObject;
    if (code->codeFlags & 1) Arguments_Create(&argumentsObject, method, argc, args, false);
    VM_ExecuteCall(VMCall{self, other, code, &result, state.locals, argc, args,
                          (code->codeFlags & 1) ? &argumentsObject : nullptr, 0});
}

CScript* ScriptOfFunction(ScriptFunction function) {
    if (!s_scriptsByFunction) s_scriptsByFunction = new CPtrHashMap<CScript*>(8);
    if (CScript** cached = s_scriptsByFunction->Find(reinterpret_cast<const void*>(function))) return *cached;
    CScript* record = Script_FindByFunction(reinterpret_cast<const void*>(function));
    // A null record is stored as well, so a function that belongs to no script is searched for
    // once.
    s_scriptsByFunction->Insert(reinterpret_cast<const void*>(function), record);
    return record;
}

CScriptRef* NewMethod() {
    auto* method = new CScriptRef(static_cast<uint32_t>(g_InstanceVariableSlots), KIND_UNSET);
    return method;
}

void BindSelf(CScriptRef* method, VXObjectBase* self) {
    // Without a self the method stays unbound and runs on whatever self the caller passes.
    if (!self) return;
    RValue_SetObjectIn(method, &method->boundSelf, self);
}

}  // namespace

// ---- Built-ins -------------------------------------------------------------------------------

namespace {

// The arguments a built-in receives: bitwise copies (it reads them, it does not own them). A
// built-in of fixed count reads that many whatever argc says, so the missing ones read as
// undefined (a wrong-type script error) rather than as whatever the buffer held before.
inline void FillBuiltinArguments(RValue* v, int argc, int slots, RValue** args) {
    for (int i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&v[i]), args[i], sizeof(RValue));
    for (int i = argc; i < slots; ++i) {
        v[i].bits = 0;
        v[i].flags = 0;
        v[i].kind = KIND_UNDEFINED;
    }
}

inline void RunBuiltin(const BuiltinFunctionEntry* entry, VXObjectBase* self, VXObjectBase* other, RValue& result,
                       int argc, RValue* v) {
    // A built-in that writes no result therefore returns undefined, not the previous content of
    // `result`.
    RValue_SetUndefined(&result);
    call_detail::BuiltinNameScope name(entry->Name());
    // argc is the number really given; the padding after it is readable but not counted.
    entry->function(result, self, other, argc, v);
}

__attribute__((noinline)) void CallBuiltinWide(const BuiltinFunctionEntry* entry, VXObjectBase* self,
                                               VXObjectBase* other, RValue& result, int argc, int slots,
                                               RValue** args) {
    // Leaving the function frees the storage only. The values are bitwise copies, so releasing
    // them here would drop references the caller still holds.
    SmallBuffer<RValue> values(slots);
    FillBuiltinArguments(values.Data(), argc, slots, args);
    RunBuiltin(entry, self, other, result, argc, values.Data());
}

}  // namespace

namespace {
// Extension functions: the native call marshals its own copies of the values.
__attribute__((noinline)) void CallExtension(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                             int32_t index, RValue** args) {
    if (argc < 0 || !args) argc = 0;
    SmallBuffer<RValue> values(argc);
    RValue* v = values.Data();
    for (int i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&v[i]), args[i], sizeof(RValue));
    RValue_SetUndefined(&result);
    // The service gets a number counted from 0 (EXTENSION_ID_BASE + 4 becomes 4), while the error
    // names the full index. A missing service and a refused call are reported alike.
    const auto call = Runtime_Services().extensionCall;
    if (!call || !call(self, other, index - EXTENSION_ID_BASE, argc, v, &result))
        Runtime_ReportError("attempting to call invalid function with script index %d", index);
}
}  // namespace

namespace {
// Every call but the common one: extension functions, unknown indices, built-ins given fewer
// arguments than they read (padded with undefined) and calls of more than a few arguments.
__attribute__((noinline)) RValue& CallBuiltinGeneral(VXObjectBase* self, VXObjectBase* other, RValue& result,
                                                     int argc, int32_t index, RValue** args) {
    // Tested first because extension numbers are not looked up in the built-in table.
    if (index >= EXTENSION_ID_BASE) {
        CallExtension(self, other, result, argc, index, args);
        return result;
    }
    const BuiltinFunctionEntry* entry = Function_EntryAt(index);
    if (!entry || !entry->function) {
        Runtime_ReportError("attempting to call invalid function with script index %d", index);
        return result;
    }
    if (argc < 0 || !args) argc = 0;
    // One argument for a built-in that reads 3 needs 3 slots; five arguments for the same built-in
    // need 5.
    const int slots = std::max(argc, entry->argumentCount);
    CallBuiltinWide(entry, self, other, result, argc, slots, args);
    return result;
}
}  // namespace

RValue& Builtin_CallByIndexGeneral(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, int32_t index,
                                   RValue** args) {
    return CallBuiltinGeneral(self, other, result, argc, index, args);
}

RValue& Builtin_CallValuesByIndexGeneral(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         int32_t index, RValue* values) {
    if (argc < 0 || !values) argc = 0;
    // Takes contiguous values and gives the general path the pointers it expects; the values
    // themselves are not copied at this step.
    PointerArray pointers(argc, values);
    return CallBuiltinGeneral(self, other, result, argc, index, pointers.Data());
}

// ---- Methods ---------------------------------------------------------------------------------

RValue& Method_CallValue(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, const RValue& callee,
                         RValue** args) {
    if (argc < 0 || !args) argc = 0;
    // Holds that method until the return, while `method` below is just a pointer to it.
    RValue made;  // the method made for a function number
    CScriptRef* method = nullptr;
    if (IsNumberKind(callee.Kind())) {
        const int32_t index = RValue_ToInt32(&callee);
        // A number is either in the built-in table or a script id from SCRIPT_ID_BASE up. Numbers
        // in between, which Method_CreateForFunctionIndex would take as code indices, are refused
        // here.
        const bool valid = (index >= 0 && index < Function_GetCount()) ||
                           (index >= SCRIPT_ID_BASE && Script_IsValidIndex(index));
        if (!valid || !Method_CreateForFunctionIndex(&made, index, nullptr)) {
            Runtime_ReportError("attempting to call invalid function with script index %d", index);
            return result;
        }
        method = AsMethod(made);
    } else {
        method = AsMethod(callee);
    }
    if (!method) {
        Runtime_ReportError("argument is not a method, unable to call");
        return result;
    }

    // Cleared only once the callee is known to be a method, so a refused call leaves `result` as
    // it was.
    RValue_SetUndefined(&result);
    if (method->compiledFunction) {
        VXObjectBase* bound = method->boundSelf.AsObject();
        // A compiled function takes pointers, so the caller's arguments go through without being
        // copied.
        method->compiledFunction(bound ? bound : self, other, result, argc, args);
        return result;
    }
    // Method_Call wants contiguous values; the counted copies keep what they refer to alive until
    // the call is over.
    CountedCopies copies(argc, args);
    Method_Call(self, other, result, method, argc, copies.Data());
    return result;
}

int Method_Call(VXObjectBase* self, VXObjectBase* other, RValue& result, CScriptRef* method, int argc, RValue* args) {
    if (!method) return 0;
    if (argc < 0 || !args) argc = 0;
    // A bound self replaces the caller's, for whichever kind of body runs below.
    if (VXObjectBase* bound = method->boundSelf.AsObject()) self = bound;

    // The three bodies are tried in this order and the first one set is used. A method with none
    // of them runs nothing, leaves `result` alone and still returns the normal code.
    if (method->script) {
        RunBytecodeMethod(self, other, result, method, argc, args);
    } else if (method->builtin) {
        ContextStackScope context(self);
        // The built-in may read its fixed number of arguments whatever argc says, so the missing
        // ones have to exist.
        PaddedArguments padded(argc, args, method->builtinArgumentCount);
        method->builtin(result, self, other, argc, padded.Data());
    } else if (method->compiledFunction) {
        ContextStackScope context(self);
        PointerArray pointers(argc, args);
        method->compiledFunction(self, other, result, argc, pointers.Data());
    }
    // 0 means the call finished and 2 that an exception is unwinding; Method_CallIfMethod adds 1
    // for a value that is no method.
    return g_ExceptionUnwinding ? 2 : 0;
}

int Method_CallIfMethod(VXObjectBase* self, VXObjectBase* other, RValue& result, const RValue& value, int argc,
                        RValue* args) {
    CScriptRef* method = AsMethod(value);
    if (!method) return 1;
    return Method_Call(self, other, result, method, argc, args);
}

int Method_CallIfMethodOnSelf(VXObjectBase* object, RValue& result, const RValue& value, int argc, RValue* args) {
    // The object serves as both self and other.
    return Method_CallIfMethod(object, object, result, value, argc, args);
}

// ---- Scripts ---------------------------------------------------------------------------------

bool Script_Perform(int32_t indexOrId, VXObjectBase* self, VXObjectBase* other, int argc, RValue* result,
                    ScriptArgumentBlock* block) {
    // SCRIPT_ID_BASE + 7 and plain 7 both name script 7.
    const int32_t index = indexOrId >= SCRIPT_ID_BASE ? indexOrId - SCRIPT_ID_BASE : indexOrId;
    CScript* record = Script_GetByIndex(index);
    if (!record) return false;
    CCode* code = record->code;
    // Nothing is run for such a record and `result` is not written, yet the script exists, so the
    // answer is true; false is kept for an unknown index.
    if (code && (code->compiledEntry || !code->bytecode || code->bytecode->size <= 0)) return true;

    // Never read past the block the caller gave.
    int32_t count = 0;
    RValue* values = nullptr;
    if (block && block->values) {
        values = block->values;
        // With argc 5 and a block of 3 the script sees 3 arguments; a negative argc counts as 0.
        count = argc < 0 ? 0 : (argc < block->count ? argc : block->count);
    }
    // Callers may pass no result; the callee still needs somewhere to write, and this is released
    // on return.
    RValue scratch;
    if (!result) result = &scratch;

    CurrentArgumentsScope current(values, count);
    if (code) {
        Code_Execute(self, other, code, result, self != nullptr ? 1 : 0);
        // The bytecode path uses up the block: its values are undefined afterwards. The compiled
        // path below does not clear them, so there they remain the caller's to release.
        for (int32_t i = 0; i < count; ++i) RValue_SetUndefined(&values[i]);
    } else if (record->compiledEntry && record->compiledEntry->function) {
        PointerArray pointers(count, values);
        reinterpret_cast<ScriptFunction>(record->compiledEntry->function)(self, other, *result, count,
                                                                          pointers.Data());
    }
    return true;
}

// ---- Method values ---------------------------------------------------------------------------

VXObjectBase* Script_GetStaticObject(CScript* record) {
    if (!record) return nullptr;
    if (record->functionObject) return record->functionObject;
    // The code may already have a function object, which is then adopted so that record and code
    // share one.
    VXObjectBase* object = record->code ? record->code->functionObject : nullptr;
    if (!object) {
        object = Code_NewFunctionObject();
        if (record->name) object->className = record->name;
    }
    // Stored on both sides, so a later request through either the record or its code finds the
    // same object.
    record->functionObject = object;
    if (record->code) record->code->functionObject = object;
    return object;
}

// Makes a new method at each call, unlike the lookup by number below. The script record, if the
// function has one, adds the constructor flag and the static object; without a record the method
// just calls the function.
void Method_CreateFromFunction(RValue* out, ScriptFunction function, VXObjectBase* boundSelf) {
    CScriptRef* method = NewMethod();
    RValue_SetObject(out, method);
    BindSelf(method, boundSelf);
    method->compiledFunction = function;
    if (CScript* record = ScriptOfFunction(function)) {
        if (record->IsConstructor()) method->methodFlags |= METHOD_FLAG_CONSTRUCTOR;
        method->staticObject = Script_GetStaticObject(record);
    }
}

bool Method_CreateForFunctionIndex(RValue* out, int32_t index, VXObjectBase* boundSelf) {
    // Only unbound methods are shared, since a bound one belongs to a particular self.
    if (!boundSelf && s_unboundMethodsByNumber) {
        if (CScriptRef** cached = s_unboundMethodsByNumber->Find(index)) {
            // A built-in number is only reused while the table still holds that built-in
            // (the table is registered anew on restart).
            const BuiltinFunctionEntry* entry = index < Function_GetCount() ? Function_EntryAt(index) : nullptr;
            if (!(*cached)->builtin || (entry && entry->function == (*cached)->builtin)) {
                RValue_SetObject(out, *cached);
                return true;
            }
            // `cached` points into the map, so the method is unpinned before the entry it is read
            // from is removed.
            GCRoots_Remove(*cached);
            s_unboundMethodsByNumber->Remove(index);
        }
    }
    if (index < 0) return false;

    CScriptRef* method = nullptr;
    // Numbers below the table's size are built-ins, those from SCRIPT_ID_BASE up are scripts by
    // index, and the rest are taken as code indices.
    if (index < Function_GetCount()) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(index);
        if (!entry || !entry->function) return false;
        VXObjectBase* function = JS_NewNativeFunction(entry->function, entry->argumentCount, false);
        if (!function || function->objectKind != OBJECT_KIND_METHOD) return false;
        method = static_cast<CScriptRef*>(function);
    } else {
        CScript* record = index >= SCRIPT_ID_BASE ? Script_GetByIndex(index - SCRIPT_ID_BASE)
                                                  : Script_FindByCodeIndex(index);
        if (!record) return false;
        method = NewMethod();
        method->className = "method";
        method->staticObject = Script_GetStaticObject(record);
        if (record->IsConstructor()) method->methodFlags |= METHOD_FLAG_CONSTRUCTOR;
        // Bytecode is preferred. The compiled function is taken only when the record has no code,
        // and a record with neither gives a method that does nothing when called.
        if (record->code) {
            method->script = record;
        } else if (record->compiledEntry) {
            method->compiledFunction = reinterpret_cast<ScriptFunction>(record->compiledEntry->function);
        }
    }
    BindSelf(method, boundSelf);
    RValue_SetObject(out, method);
    if (!boundSelf) {
        if (!s_unboundMethodsByNumber) s_unboundMethodsByNumber = new CIdHashMap<CScriptRef*>(8);
        // Later requests for this number get this very object, so a member set on it is seen by
        // all its users.
        s_unboundMethodsByNumber->Insert(index, method);
        // Pinned because the cache holds a bare pointer; the collector could otherwise free the
        // method while the map still names it.
        GCRoots_Add(method);
    }
    return true;
}

VXObjectBase* Script_GetFunctionObject(int32_t scriptId) {
    if (scriptId < SCRIPT_ID_BASE) return nullptr;
    const int32_t index = scriptId - SCRIPT_ID_BASE;
    if (!s_functionObjectsById) s_functionObjectsById = new CIdHashMap<VXObjectBase*>(8);
    // A cached null counts as an answer too: an index that had no script or code at the first
    // request keeps giving null until Call_ResetCaches.
    if (VXObjectBase** cached = s_functionObjectsById->Find(index)) return *cached;

    VXObjectBase* object = nullptr;
    if (CScript* record = Script_GetByIndex(index)) {
        object = Script_GetStaticObject(record);
    } else {
        // Code without a script record is still found by walking the list of code.
        for (CCode* code = Code_ListHead(); code; code = code->next) {
            if (code->index == index) {
                object = code->GetFunctionObject();
                break;
            }
        }
    }
    s_functionObjectsById->Insert(index, object);
    return object;
}

VXObjectBase* Code_NewFunctionObject() {
    VXObjectBase* prototype = JS_GetObjectPrototype();
    VXObjectBase* object = VXObjectBase::Obtain(static_cast<uint32_t>(g_InstanceVariableSlots), KIND_UNSET,
                                                OBJECT_KIND_STRUCT, false);
    object->flags |= OBJFLAG_EXTENSIBLE;
    object->className = "[[Method]]";
    VXObjectBase_SetPrototype(object, prototype);
    object->getOwnHook = JS_GetOwnProperty;
    // Pinned as a root, so the object survives even when only a script record or code entry points
    // to it.
    GCRoots_Add(object);
    return object;
}

VXObjectBase* Locals_Create(uint32_t slotCount) {
    VXObjectBase* locals = VXObjectBase::Obtain(slotCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    locals->className = "Locals";
    locals->poolPrevious = nullptr;  // no parent scope
    return locals;
}

void Arguments_Create(RValue* out, CScriptRef* method, int argc, RValue* args, bool withoutCallee) {
    if (argc < 0 || !args) argc = 0;
    // Slot 1 holds the holder of the argument values.
    VXObjectBase* object = VXObjectBase::Obtain(2, KIND_UNSET, OBJECT_KIND_STRUCT, true);
    RValue_SetObject(out, object);
    ContextStackScope context(object);
    object->flags |= OBJFLAG_EXTENSIBLE;
    object->className = "Arguments";
    VXObjectBase_SetPrototype(object, JS_GetObjectPrototype());
    object->getOwnHook = JSArguments_GetOwnProperty;
    object->deleteHook = JS_DeleteProperty;
    object->defineHook = JS_DefineOwnProperty;
    object->PutReal("length", static_cast<double>(argc), ATTR_CONFIGURABLE | ATTR_WRITABLE);

    int32_t declared = 0;
    if (method) {
        // Read through the property lookup, so an inherited "length" counts; a value that is no
        // number leaves the declared count at 0.
        RValue length;
        JS_GetProperty(method, &length, "length");
        if (IsNumberKind(length.Kind())) declared = RValue_ToInt32(&length);
    }
    // One argument for a method declaring 3 gives a holder of 3 slots, the last two undefined,
    // while the "length" property stays 1.
    const int32_t n = declared > argc ? declared : argc;
    VXObjectBase* holder = VXObjectBase::Obtain(static_cast<uint32_t>(n), KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
    for (int32_t i = 0; i < n; ++i) {
        holder->slots[i].bits = 0;
        holder->slots[i].flags = 0;
        holder->slots[i].kind = KIND_UNDEFINED;
    }
    // Attached to the arguments object before the values are copied in, so the holder can already
    // be reached from it during the copying.
    RValue_SetObjectIn(object, &object->slots[1], holder);
    {
        ContextStackScope holderContext(holder);
        for (int32_t i = argc - 1; i >= 0; --i) {
            holder->slots[i] = args[i];
            // Set after the assignment, so the attributes are what the slot ends up with, whatever
            // flags the argument carried.
            holder->slots[i].flags = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
        }
    }
    if (!withoutCallee && method) {
        RValue callee;
        RValue_SetObject(&callee, method);
        // Without the enumerable attribute, "callee" does not show up when the object's members
        // are listed.
        callee.flags = ATTR_CONFIGURABLE | ATTR_WRITABLE;
        ObjDefineHook define = object->defineHook ? object->defineHook : JS_DefineOwnProperty;
        define(object, "callee", &callee, false);
    }
}

void Struct_New(RValue* out) {
    VXObjectBase* object = VXObjectBase::Obtain(static_cast<uint32_t>(g_InstanceVariableSlots), KIND_UNSET,
                                                OBJECT_KIND_STRUCT, false);
    RValue_SetObject(out, object);
}

void CScriptRef_New(RValue* out) { RValue_SetObject(out, NewMethod()); }

void VXObjectBase_SetPrototype(VXObjectBase* object, VXObjectBase* prototype) {
    if (!object) return;
    object->prototype = prototype;
    // The prototype is a bare pointer written outside the value helpers, so the collector has to
    // be told of the new reference; null refers to nothing and needs no barrier.
    if (prototype) GC_WriteBarrier(object, prototype);
}

void Call_ResetCaches() {
    s_lengthId = -1;  // variable ids are given anew with the next game's tables
    // Deleting a map drops just the lookup, not the objects it names; it is made again on the next
    // use.
    delete s_functionObjectsById;
    s_functionObjectsById = nullptr;
    delete s_scriptsByFunction;
    s_scriptsByFunction = nullptr;
    if (s_unboundMethodsByNumber) {
        // The methods made for numbers name records that are going away; unpin them.
        s_unboundMethodsByNumber->ForEach([](int32_t, CScriptRef*& method) { GCRoots_Remove(method); });
        delete s_unboundMethodsByNumber;
        s_unboundMethodsByNumber = nullptr;
    }
}
