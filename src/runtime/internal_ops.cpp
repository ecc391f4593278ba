/*
 * Implements the script runtime's hidden built-ins for constructors, literals, `typeof`,
 * `instanceof` and try/catch/finally, plus the exception path and instance selector lookup that
 * they rely on. JS_RegisterInternalFunctions hands the table of built-ins to the function
 * registry, and the handlers then take their arguments as an array with a count. A thrown value
 * travels through g_PendingException and g_ExceptionPending: RValue_Throw fills both,
 * Exception_Throw asks the VM to unwind to a handler, and the finish-catch built-in clears them.
 * With no handler, the exception leaves the VM as a C++ exception or an error report.
 */
#include "runtime/internal_ops.h"

#include <cstring>
#include <utility>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "runtime/world_view.h"

// Kept for the whole run, past static destruction: exit handlers may still throw.
RValue& g_PendingException = *new RValue();
// Needed beside g_PendingException because undefined is itself a value that can be thrown, so the
// stored value alone cannot tell whether an exception is in flight. F_FinishFinally decides by
// this flag whether to throw again.
bool g_ExceptionPending = false;

namespace {

constexpr char kExceptionClass[] = "VXZSCException";
constexpr char kScriptPrefix[] = "zsc_Script_";
// sizeof counts the terminating zero, so 12 - 1 = 11 characters are compared and skipped.
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;
constexpr uint32_t kLiteralMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
// Same as the literal attributes but without ATTR_ENUMERABLE: the members that JS_NewError writes
// are not marked enumerable.
constexpr uint32_t kErrorMemberAttributes = ATTR_CONFIGURABLE | ATTR_WRITABLE;
constexpr int kInlinePointers = 16;
// Splits non-negative selectors in Instance_FirstOfSelector: 99999 is still looked up as an object
// index, 100000 is the first value looked up as an instance id.
constexpr int32_t kInstanceIdBase = 100000;


// The handler object pinned here (one that nobody had pinned before), or null.
VXObjectBase* s_pinnedHandler = nullptr;

// ---- Small value helpers ---------------------------------------------------------------------

const RValue& UnsetValue() {
    // A function-local static, so the reference that ArgAt returns for a missing argument stays
    // valid after the call. It is shared by all callers and must not be written to.
    static const RValue unset;
    return unset;
}

// Argument i, or an unset value when the caller passed fewer: the table does not check counts.
const RValue& ArgAt(RValue* args, int argc, int i) { return i < argc && args ? args[i] : UnsetValue(); }

// Argument accessors that also accept a missing argument (read as unset, so reported as a
// wrong type naming that argument).
int32_t IntArg(RValue* args, int argc, int i) {
    if (i < argc && args) return Arg_GetInt32(args, i);
    RValue missing[2];
    return i < 2 ? Arg_GetInt32(missing, i) : 0;
}
const char* StringArg(RValue* args, int argc, int i) {
    if (i < argc && args) return Arg_GetString(args, i);
    RValue missing[2];
    return i < 2 ? Arg_GetString(missing, i) : "";
}

void SetLiteral(RValue* out, const char* text) {
    RValue_SetUndefined(out);
    RValue_SetLiteralString(out, text);
}

// KIND_REF is left out although TypeName calls it a number; the unhandled-handler built-in
// therefore does not take such a value as a function index.
bool IsNumberKind(uint32_t kind) {
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// Null covers both a value that holds no object and an object of another kind, so callers need one
// test before using the result as a function.
CScriptRef* AsMethod(const RValue& value) {
    VXObjectBase* object = value.AsObject();
    return object && object->objectKind == OBJECT_KIND_METHOD ? static_cast<CScriptRef*>(object) : nullptr;
}

// Compares the class name by its text, not by pointer. Exception_Throw uses the answer to choose
// between a C++ exception and a text report.
bool IsExceptionStruct(const RValue& value) {
    const VXObjectBase* object = value.AsObject();
    return object && object->className && std::strcmp(object->className, kExceptionClass) == 0;
}

// The text form of any value as a tracked block (caller frees): the script conversion first;
// when that fails or throws, the member listing of a struct (error objects have no toString
// to call) or the plain text form.
char* ValueText(const RValue& value) {
    RValue text;
    bool converted = false;
    try {
        // Both tests count: a conversion that finishes without giving a string is treated as
        // failed, and an object then gets its members listed instead.
        converted = JS_ToString(&text, &value) == JS_DONE && text.Kind() == KIND_STRING;
        if (!converted && value.AsObject()) {
            Struct_ToString(text, value.obj, value.obj, 0, nullptr);
            converted = text.Kind() == KIND_STRING;
        }
    } catch (const VXZSCException&) {
        // An exception thrown by either step is swallowed and leads straight to the plain form.
        // ValueText is used while another exception is being reported, so a failing conversion
        // must not replace that report.
        converted = false;
    }
    // Copied because `text` is destroyed on return, and because every path has to hand back a
    // block the caller can free.
    if (converted) return MemStrDup(text.AsCStringOrEmpty());
    char* plain = RValue_ToText(&value);
    return plain ? plain : MemStrDup("");
}

// Owns one block from ValueText or MemStrDup and frees it when the scope ends, also when a C++
// exception passes through. Copying is disabled because two owners would free the same block
// twice.
class TrackedText {
public:
    explicit TrackedText(char* text) : m_text(text) {}
    ~TrackedText() { MemFree(m_text); }
    TrackedText(const TrackedText&) = delete;
    TrackedText& operator=(const TrackedText&) = delete;
    const char* Get() const { return m_text ? m_text : ""; }

private:
    char* m_text;
};

// Pointers to contiguous values, on the stack for the common counts.
class ArgumentPointers {
public:
    ArgumentPointers(int count, RValue* values) {
        // Up to 16 pointers stay in m_inline; a count of 17 allocates room for 17 pointers. The
        // block comes uncleared, which is fine because the loop below fills each of the `count`
        // entries. A count of 0 allocates nothing and Data still returns a valid pointer.
        if (count > kInlinePointers)
            m_heap = static_cast<RValue**>(MM_AllocNoClear(static_cast<size_t>(count) * sizeof(RValue*)));
        RValue** p = Data();
        for (int i = 0; i < count; ++i) p[i] = &values[i];
    }
    ~ArgumentPointers() {
        if (m_heap) MM_Free(m_heap);
    }
    ArgumentPointers(const ArgumentPointers&) = delete;
    ArgumentPointers& operator=(const ArgumentPointers&) = delete;
    RValue** Data() { return m_heap ? m_heap : m_inline; }

private:
    RValue* m_inline[kInlinePointers];
    RValue** m_heap = nullptr;
};

// Sets g_CurrentSelf to null for a scope and restores the saved value on every exit. F_NewZSCArray
// holds one while it fills the new array, so the element writes run with no current self.
class CurrentSelfClear {
public:
    CurrentSelfClear() : m_saved(g_CurrentSelf) { g_CurrentSelf = nullptr; }
    ~CurrentSelfClear() { g_CurrentSelf = m_saved; }
    CurrentSelfClear(const CurrentSelfClear&) = delete;
    CurrentSelfClear& operator=(const CurrentSelfClear&) = delete;

private:
    VXObjectBase* m_saved;
};

// Makes a method run with another self for one call: the bound-self slot holds the new
// object while the call runs and gets its old content back on every exit. A constructor
// method is often shared (the global-script initialisers store one per script, and unbound
// methods are cached per script), so leaving the new object bound would make every later
// call of that method run on the last object constructed.
class BoundSelfOverride {
public:
    BoundSelfOverride(CScriptRef* method, VXObjectBase* self)
        : m_method(method), m_bits(method->boundSelf.bits), m_flags(method->boundSelf.flags),
          m_kind(method->boundSelf.kind) {
        method->boundSelf.obj = self;
        method->boundSelf.flags = 0;
        method->boundSelf.kind = KIND_OBJECT;
        // The slot was written field by field rather than through a value assignment, so the
        // collector has to be told here that the method now refers to this object.
        GC_WriteBarrier(method, self);
    }
    ~BoundSelfOverride() {
        // The three fields go back raw, just as they were saved. The old content was never
        // released, so no reference has to be taken again.
        m_method->boundSelf.bits = m_bits;
        m_method->boundSelf.flags = m_flags;
        m_method->boundSelf.kind = m_kind;
    }
    BoundSelfOverride(const BoundSelfOverride&) = delete;
    BoundSelfOverride& operator=(const BoundSelfOverride&) = delete;

private:
    CScriptRef* m_method;
    uint64_t m_bits;
    uint32_t m_flags;
    uint32_t m_kind;
};

// ---- Scripts behind constructors -------------------------------------------------------------

// The name a script is known by in script code: its compiled name without the prefix.
const char* ScriptPlainName(const CScript* record) {
    const char* name = record && record->name ? record->name : "";
    // "zsc_Script_Foo" gives "Foo"; a name without the prefix is returned whole, and a null record
    // or name gives "". The result points into the record's own name, so it must not be freed or
    // kept longer than the record.
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

// The script record of a method: its bytecode script, or the script whose compiled function
// it calls. The last answer is remembered by table index and checked against the table on
// every use, so it never outlives the records.
CScript* ScriptOfMethod(const CScriptRef* method) {
    if (method->script) return method->script;
    if (!method->compiledFunction) return nullptr;
    static const void* s_lastFunction = nullptr;
    static int32_t s_lastIndex = -1;
    const void* function = reinterpret_cast<const void*>(method->compiledFunction);
    // Cannot match on the first call: s_lastFunction starts null and `function` is known to be
    // non-null here. On a match the record at the remembered index must still point to the same
    // function, otherwise the full search runs again.
    if (function == s_lastFunction) {
        CScript* record = Script_GetByIndex(s_lastIndex);
        if (record && record->compiledEntry && record->compiledEntry->function == function) return record;
    }
    CScript* record = Script_FindByFunction(function);
    if (!record) return nullptr;
    // The search returns a record but not its index, so the table is walked once to find it. If
    // the record is not in the table, the remembered pair stays as it was and the record is still
    // returned.
    for (int32_t i = 0; i < Script_GetCount(); ++i) {
        if (Script_GetByIndex(i) == record) {
            s_lastFunction = function;
            s_lastIndex = i;
            break;
        }
    }
    return record;
}

// The constructor that `new` names by script id: the global variable named like the script,
// which the global-script initialisers have set; when the global object has no such member,
// a method for the script, stored there for the next time. A script id that names no script
// leaves `constructor` as it was.
void ConstructorOfScript(int32_t scriptId, RValue* constructor) {
    // Script ids start at SCRIPT_ID_BASE while the table starts at 0, so id SCRIPT_ID_BASE + 3
    // reads entry 3.
    CScript* record = Script_GetByIndex(scriptId - SCRIPT_ID_BASE);
    if (!record) return;
    const char* name = ScriptPlainName(record);
    if (g_GlobalObject) {
        const int32_t id = Variable_Find(name);
        if (const RValue* cell = id >= 0 ? g_GlobalObject->FindMember(id) : nullptr) {
            // A member cell can exist without ever having been given a value. Such an unset cell
            // counts as missing, so a method is made and stored below.
            if (cell->Kind() != KIND_UNSET) {
                *constructor = *cell;
                return;
            }
        }
    }
    RValue made;
    // Takes the whole script id, base included, unlike the table lookup above. On failure
    // `constructor` keeps the caller's number, which F_NewZSCObject then rejects as not being a
    // function.
    if (!Method_CreateForFunctionIndex(&made, scriptId, nullptr)) return;
    if (g_GlobalObject) {
        const int32_t id = Variable_FindOrAdd(name);
        if (id >= 0) {
            ContextStackScope context(g_GlobalObject);
            if (RValue* cell = g_GlobalObject->FindOrAddMember(id)) *cell = made;
        }
    }
    *constructor = made;
}

// ---- Instances -------------------------------------------------------------------------------

bool IsLive(const IWorldView& view, VXObjectBase* instance) {
    return instance && (view.InstanceFlags(instance) & WORLD_IFLAG_GONE_BY_ID) == 0;
}

// State shared with the two callbacks below through the `user` pointer. The callbacks return
// nothing and so cannot stop the walk; they keep the first match by ignoring every instance that
// comes after `found` is set.
struct FirstLive {
    const IWorldView* view;
    VXObjectBase* found;
    int32_t objectIndex;  // pending lists: only instances of this object or its descendants
};

void TakeFirstLive(VXObjectBase* instance, void* user) {
    auto* state = static_cast<FirstLive*>(user);
    if (!state->found && IsLive(*state->view, instance)) state->found = instance;
}

void TakeFirstLiveOfObject(VXObjectBase* instance, void* user) {
    auto* state = static_cast<FirstLive*>(user);
    if (state->found || !IsLive(*state->view, instance)) return;
    // The pending lists mix instances of different objects, so each one is matched against the
    // wanted object here, descendants included.
    if (state->view->ObjectIsOrDescends(state->view->InstanceObjectIndex(instance), state->objectIndex))
        state->found = instance;
}

// ---- The internal built-ins ------------------------------------------------------------------

void F_NewZSCObject(RValue& result, VXObjectBase* self, VXObjectBase* /*other*/, int argc, RValue* args) {
    // The object is made before any check, so `result` already holds it when a later step reports
    // an error and returns.
    JS_NewObject(&result);
    VXObjectBase* object = result.obj;

    const RValue& first = ArgAt(args, argc, 0);
    RValue constructor;
    if (first.Kind() == KIND_OBJECT) {
        constructor = first;
    } else if (first.Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    } else {
        constructor = first;
        const int32_t a = Arg_GetInt32(args, 0);
        // A number below the base stays a number in `constructor`, fails AsMethod and is reported
        // as not being a function.
        if (a >= SCRIPT_ID_BASE) ConstructorOfScript(a, &constructor);
    }

    CScriptRef* method = AsMethod(constructor);
    if (!method) {
        Runtime_ReportError("Trying to construct something that isn't a function");
        return;
    }
    // Linked before the constructor runs, so its body can already reach the static members through
    // the new object. F_CopyStatic also depends on this link, as it extends self->prototype.
    if (method->staticObject) VXObjectBase_SetPrototype(object, method->staticObject);
    ContextStackScope context(object);
    // The class name is the script's whole name, as is_instanceof compares it (instanceof shows
    // it without the script prefix).
    if (CScript* record = ScriptOfMethod(method); record && record->name) {
        object->className = record->name;
        // The static object gets the same class name as the instances, so both identify themselves
        // with the script's name.
        if (method->staticObject) method->staticObject->className = object->className;
    }
    if (!(method->methodFlags & METHOD_FLAG_CONSTRUCTOR)) {
        Runtime_ReportError("target function for 'new' must be a constructor");
        return;
    }

    BoundSelfOverride bound(method, object);
    // Argument 0 is the constructor itself: with argc 3, two values starting at args[1] are passed
    // on. The count cannot be negative, because argc 0 reads as unset and returned earlier.
    const int count = argc - 1;
    ArgumentPointers pointers(count, args + 1);
    // Receives whatever the constructor returns and is then dropped, so the value of `new` stays
    // the object created above.
    RValue scratch;
    Method_CallValue(object, self, scratch, count, constructor, pointers.Data());
}

void F_NewZSCArray(RValue& result, VXObjectBase* self, VXObjectBase* /*other*/, int argc, RValue* args) {
    Array_CreateEmpty(&result);
    CurrentSelfClear noOwner;
    ContextStackScope context(self);
    // From the last to the first: the first write sizes the array once.
    for (int i = argc - 1; i >= 0; --i) Array_SetElement(&result, &args[i], self, i);
}

void F_This(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) { RValue_SetObject(&result, self); }

void F_Global(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_SetObject(&result, g_GlobalObject); }

void F_TryHook(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const int32_t catchTarget = IntArg(args, argc, 0);
    const int32_t finallyTarget = IntArg(args, argc, 1);
    // Pushes one entry holding both jump targets; the unhook built-in pops one entry, so the two
    // have to be called in pairs.
    VM_PushTry(self, other, catchTarget, finallyTarget);
}

void F_TryUnhook(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    VM_PopTry();
}

void F_Throw(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { RValue_Throw(ArgAt(args, argc, 0)); }

// Marks the exception as handled. Without this, a finally part that runs after the catch would
// still find the flag set and throw the same value again.
void F_FinishCatch(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_ExceptionPending = false;
    RValue_SetUndefined(&g_PendingException);
}

// Runs at the end of a finally part. With nothing pending, execution simply goes on and `result`
// is left alone; otherwise the finally part ran during unwinding, and the exception continues its
// search for a handler.
void F_FinishFinally(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    if (!g_ExceptionPending) return;
    Exception_Throw();
    result = g_PendingException;
}

void F_Print(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const char* text = StringArg(args, argc, 0);
    if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

void F_Fail(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Passed through "%s" so that percent signs in the script's text are not read as format codes.
    Runtime_ReportError("%s", StringArg(args, argc, 0));
}

// Returns string literals, which SetLiteral can store without a copy to manage. As in JavaScript,
// null answers "object" and a method answers "function"; an unset value answers "undefined"
// instead of raising an error.
const char* TypeName(const RValue& value) {
    switch (value.Kind()) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_REF:
            return "number";
        case KIND_STRING:
            return "string";
        case KIND_UNDEFINED:
        case KIND_UNSET:
            return "undefined";
        case KIND_OBJECT:
            return value.obj && value.obj->objectKind == OBJECT_KIND_METHOD ? "function" : "object";
        case KIND_NULL:
            return "object";
        case KIND_BOOL:
            return "boolean";
        default:
            return "[[unknown]]";
    }
}

void F_Typeof(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetLiteral(&result, TypeName(ArgAt(args, argc, 0)));
}

void F_New(RValue& result, VXObjectBase*, VXObjectBase* other, int argc, RValue* args) {
    const RValue& target = ArgAt(args, argc, 0);
    if (target.Kind() == KIND_OBJECT) {
        VXObjectBase* function = target.obj;
        if (!function || function->objectKind != OBJECT_KIND_METHOD) {
            Runtime_ReportError("Trying to construct something that isn't a function");
            return;
        }
        // Construction is left to the hook of the function object. Unlike F_NewZSCObject, nothing
        // is created here: the hook receives `result` directly and has to fill it.
        BuiltinFunction construct = JS_GetConstructHook(function);
        if (!construct) {
            Runtime_ReportError("Trying to construct something that does not have a constructor");
            return;
        }
        ContextStackScope context(function);
        // The function object takes the place of self, and the constructor arguments start at
        // args[1]. An object-kind target proves that argc is at least 1, so argc - 1 is not
        // negative.
        construct(result, function, other, argc - 1, args + 1);
        return;
    }
    if (target.Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    Runtime_ReportError("Trying to construct something which isn't an object");
}

void F_Delete(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The arguments are the caller's values seen bitwise: undefined is written without
    // releasing what they refer to.
    if (argc > 0 && args) {
        args[0].bits = 0;
        args[0].flags = 0;
        args[0].kind = KIND_UNDEFINED;
    }
    RValue_SetUndefined(&result);
}

// Looks the object up in the collector's root container. Null, or a container that does not exist
// yet, counts as not pinned.
bool IsPinned(VXObjectBase* object) {
    GCObjectContainer* roots = GCRoots_Get();
    return roots && object && roots->objects->Find(object) != nullptr;
}

void F_ExceptionUnhandledHandler(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const RValue& given = ArgAt(args, argc, 0);
    RValue handler;
    if (IsNumberKind(given.Kind())) {
        const int32_t n = RValue_ToInt32(&given);
        // Two separate ranges are accepted: 0 up to the count of built-in functions, and valid
        // script ids from SCRIPT_ID_BASE up. A number in the gap between them is reported as
        // invalid.
        const bool valid = (n >= 0 && n < Function_GetCount()) || (n >= SCRIPT_ID_BASE && Script_IsValidIndex(n));
        if (!valid || !Method_CreateForFunctionIndex(&handler, n, nullptr)) {
            Runtime_ReportError("attempting to call invalid function with script index %d", n);
            return;
        }
    } else if (given.Kind() == KIND_UNDEFINED || AsMethod(given)) {
        // Undefined is accepted as well as a method: it removes the handler, and the pin made for
        // the old one goes with it.
        handler = given;
    } else {
        Runtime_ReportError("argument needs to be callable");
        return;
    }

    RValue* current = Exception_UnhandledHandler();
    VXObjectBase* oldObject = current->AsObject();
    VXObjectBase* newObject = handler.AsObject();
    // Setting the same method again leaves its pin untouched. For a different one, the old pin is
    // removed first, and s_pinnedHandler then records the new object only if this function pinned
    // it.
    if (oldObject != newObject) {
        // Only a pin made here is taken away: a cached method keeps the pin its cache holds.
        if (s_pinnedHandler) GCRoots_Remove(s_pinnedHandler);
        s_pinnedHandler = nullptr;
        if (newObject && !IsPinned(newObject)) {
            GCRoots_Add(newObject);
            s_pinnedHandler = newObject;
        }
    }
    // The old handler is returned to the script, so it has to be read before the next line
    // overwrites it.
    result = *current;
    *current = handler;
}

void F_Instanceof(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The operands arrive in reverse: for `x instanceof F`, argument 0 is F and argument 1 is x.
    const RValue& left = ArgAt(args, argc, 1);
    const RValue& right = ArgAt(args, argc, 0);
    if (left.Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (right.Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Set before the remaining checks, so an error report that returns, or a null function object,
    // leaves false as the answer.
    result = false;
    if (right.Kind() != KIND_OBJECT) {
        Runtime_ReportError("Trying to look for instances of something which isn't an object");
        return;
    }
    VXObjectBase* function = right.obj;
    if (!function) return;
    if (function->objectKind != OBJECT_KIND_METHOD) {
        Runtime_ReportError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    HasInstanceHook hasInstance = JS_GetHasInstanceHook(function);
    if (!hasInstance) {
        Runtime_ReportError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The hook gives three answers: 1 for an instance, 2 when the left side is not an object, and
    // anything else for no match, which keeps the false set above.
    switch (hasInstance(function, &left)) {
        case 1:
            result = true;
            break;
        case 2:
            Runtime_ReportError("Left-hand side of instanceof is not an object");
            break;
        default:
            break;
    }
}

void F_Null(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RValue_SetUndefined(&result);
    // Only the kind changes here; the call before it has already put the value into a plain state.
    result.kind = KIND_NULL;
}

void F_NullObject(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_SetObject(&result, nullptr); }

void F_Other(RValue& result, VXObjectBase*, VXObjectBase* other, int, RValue*) { RValue_SetObject(&result, other); }

void F_GetInstance(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const int32_t selector = IntArg(args, argc, 0);
    RValue_SetObject(&result, Instance_FirstOfSelector(self, other, selector));
}

void F_GlobalScope(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RValue_SetObject(&result, g_GlobalObject);
}

void F_NewObject(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    JS_NewObject(&result);
    VXObjectBase* object = result.obj;
    ContextStackScope context(object);
    // Arguments come in name and value pairs. With argc 3, args[0] names the value args[1], and
    // args[2] is a name with no value. A name that gets no id or no cell is skipped without
    // stopping the rest.
    for (int i = 0; i < argc; i += 2) {
        const int32_t id = Variable_FindOrAdd(Arg_GetString(args, i));
        if (id < 0) continue;
        RValue* cell = object->GetMemberRef(id);
        if (!cell) continue;
        // A last name without a value gets undefined.
        if (i + 1 < argc) {
            *cell = args[i + 1];
        } else {
            RValue_SetUndefined(cell);
        }
        // Set after the value is written, so the member ends up with these attributes whatever
        // flags the write left in the cell.
        cell->flags = kLiteralMemberAttributes;
    }
}

// Stores a function under KIND_ACCESSOR instead of the ordinary object kind, which tells it apart
// from a plain member value. Anything that is not an object leaves the slot undefined, so a
// property may have just a getter or just a setter.
void SetAccessorSlot(VXObjectBase* accessor, int slot, const RValue& function) {
    RValue& cell = accessor->slots[slot];
    VXObjectBase* object = function.AsObject();
    if (!object) {
        RValue_SetUndefined(&cell);
        return;
    }
    RValue_SetUndefined(&cell);
    cell.obj = object;
    cell.kind = KIND_ACCESSOR;
    GC_WriteBarrier(accessor, object);
}

void F_NewProperty(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    VXObjectBase* accessor = VXObjectBase::Obtain(2, KIND_UNSET, OBJECT_KIND_ACCESSOR, true);
    RValue_SetObject(&result, accessor);
    if (!accessor->slots || accessor->slotCapacity < 2) return;
    // The script side passes the setter first, so the two are swapped: arguments (S, G) end as
    // slot 0 = G and slot 1 = S.
    SetAccessorSlot(accessor, 0, ArgAt(args, argc, 1));  // getter
    SetAccessorSlot(accessor, 1, ArgAt(args, argc, 0));  // setter
}

void F_CopyStatic(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    const int32_t a = IntArg(args, argc, 0);
    // Accepts a script id or a bare table index: SCRIPT_ID_BASE + 4 and 4 both read entry 4.
    CScript* record = Script_GetByIndex(a >= SCRIPT_ID_BASE ? a - SCRIPT_ID_BASE : a);
    if (!record || !self || !self->prototype) return;
    VXObjectBase* holder = self->prototype;
    VXObjectBase* statics = Script_GetStaticObject(record);
    if (!statics) return;
    // Never close a loop in the prototype chain: every member read would walk it forever.
    for (VXObjectBase* o = statics; o; o = o->prototype)
        if (o == holder) return;
    // Runs inside a constructor, where self->prototype is the static object that F_NewZSCObject
    // linked. Placing the given script's statics behind it gives the chain instance, own statics,
    // given statics, so own members are found first.
    VXObjectBase_SetPrototype(holder, statics);
}

// Maps the names that script code calls to their handlers; several failure names share F_Fail. The
// last number does not limit what a handler reads: `@@NewObject@@` lists 0 yet walks all argc
// arguments.
const BuiltinDef kInternalFunctions[] = {
    {"@@NewZSCObject@@", F_NewZSCObject, 0},
    {"@@NewZSCArray@@", F_NewZSCArray, 0},
    {"@@This@@", F_This, 0},
    {"@@Global@@", F_Global, 0},
    {"@@try_hook@@", F_TryHook, 2},
    {"@@try_unhook@@", F_TryUnhook, 0},
    {"@@throw@@", F_Throw, 1},
    {"@@finish_catch@@", F_FinishCatch, 0},
    {"@@finish_finally@@", F_FinishFinally, 0},
    {"$PRINT", F_Print, 1},
    {"$FAIL", F_Fail, 1},
    {"$ERROR", F_Fail, 1},
    {"ERROR", F_Fail, 1},
    {"testFailed", F_Fail, 1},
    {"@@typeof@@", F_Typeof, 1},
    {"@@new@@", F_New, 1},
    {"@@delete@@", F_Delete, 1},
    {"exception_unhandled_handler", F_ExceptionUnhandledHandler, 1},
    {"@@instanceof@@", F_Instanceof, 2},
    {"@@Null@@", F_Null, 0},
    {"@@NullObject@@", F_NullObject, 0},
    {"@@Other@@", F_Other, 0},
    {"@@GetInstance@@", F_GetInstance, 1},
    {"@@GlobalScope@@", F_GlobalScope, 0},
    {"@@NewObject@@", F_NewObject, 0},
    {"@@NewProperty@@", F_NewProperty, 0},
    {"@@CopyStatic@@", F_CopyStatic, 1},
};

}  // namespace

void JS_RegisterInternalFunctions() {
    Function_AddGroup(kInternalFunctions, static_cast<int32_t>(sizeof kInternalFunctions / sizeof kInternalFunctions[0]));
}

// ---- Exceptions ------------------------------------------------------------------------------

void Exception_Throw() {
    // True means a handler was found and the VM will continue there. This function then returns
    // normally, so native code that threw has to return at once instead of carrying on.
    if (VM_Unwind()) return;
    g_ExceptionUnwinding = false;

    // No handler: the exception leaves the VM here.
    RValue exception(std::move(g_PendingException));
    // The pending state is cleared before the value leaves the VM, since no catch will run to do
    // it. The local copy keeps the value alive for the throw or the report below.
    RValue_SetUndefined(&g_PendingException);
    g_ExceptionPending = false;
    if (IsExceptionStruct(exception)) throw VXZSCException(exception);

    TrackedText text(ValueText(exception));
    const RValue* callstack = nullptr;
    if (VXObjectBase* object = exception.AsObject()) {
        // Uses the lookup that does not add names: if no script has ever used "callstack", the id
        // is negative and the shorter report is chosen.
        const int32_t id = Variable_Find("callstack");
        callstack = id >= 0 ? object->FindMember(id) : nullptr;
        if (callstack && callstack->Kind() == KIND_UNSET) callstack = nullptr;
    }
    if (callstack) {
        TrackedText stack(callstack->Kind() == KIND_STRING ? MemStrDup(callstack->AsCStringOrEmpty())
                                                            : ValueText(*callstack));
        Runtime_ReportError("Unable to find a handler for exception %s\n%s\n", text.Get(), stack.Get());
    } else {
        Runtime_ReportError("Unable to find a handler for exception %s\n", text.Get());
    }
}

// Drops the handler together with the pin made for it. A pin held by someone else is left alone,
// because s_pinnedHandler is null in that case.
void Exception_ForgetUnhandledHandler() {
    if (s_pinnedHandler) GCRoots_Remove(s_pinnedHandler);
    s_pinnedHandler = nullptr;
    RValue_SetUndefined(Exception_UnhandledHandler());
}

void RValue_Throw(const RValue& value) {
    g_PendingException = value;
    // Value and flag must both be set before Exception_Throw, which moves the value out when no
    // handler exists.
    g_ExceptionPending = true;
    Exception_Throw();
}

void JS_ThrowReferenceError(const char* message) {
    RValue text;
    RValue_SetString(&text, message ? message : "");
    RValue error;
    JS_NewError("ReferenceError", nullptr, &error, &text);
    g_PendingException = error;
    g_ExceptionPending = true;
    Exception_Throw();
}

// Builds an error object with `message`, `name` and `callstack` members. Its class name "Error"
// differs from the one IsExceptionStruct looks for, so an uncaught error made here ends as a text
// report, not as a C++ exception.
void JS_NewError(const char* name, VXObjectBase* prototype, RValue* out, const RValue* message) {
    VXObjectBase* error = VXObjectBase::Obtain(1, KIND_UNSET, OBJECT_KIND_STRUCT, true);
    RValue_SetObject(out, error);
    ContextStackScope context(error);
    error->flags |= OBJFLAG_EXTENSIBLE;
    error->className = "Error";
    error->getOwnHook = JS_GetOwnProperty;
    error->deleteHook = JS_DeleteProperty;
    error->defineHook = JS_DefineOwnProperty;
    error->prototype = nullptr;
    VXObjectBase_SetPrototype(error, prototype);

    // A missing, unset or undefined message becomes an empty string, so the member exists in every
    // case. Values of other kinds are turned into text by ValueText first.
    if (!message || message->Kind() == KIND_UNSET || message->Kind() == KIND_UNDEFINED) {
        error->PutString("message", "", kErrorMemberAttributes);
    } else if (message->Kind() == KIND_STRING) {
        error->PutString("message", message->AsCStringOrEmpty(), kErrorMemberAttributes);
    } else {
        TrackedText text(ValueText(*message));
        error->PutString("message", text.Get(), kErrorMemberAttributes);
    }
    error->PutString("name", name ? name : "", kErrorMemberAttributes);
    // Created empty, so Exception_Throw finds a string here and uses the report with two parts,
    // the second one blank.
    error->PutString("callstack", "", kErrorMemberAttributes);

    RValue holder;
    JS_NewObject(&holder);
    // The error itself is stored as `constructor` of a helper object, and that helper goes into
    // the error's slot 0. The two therefore refer to each other.
    holder.obj->PutObject("constructor", error, kErrorMemberAttributes);
    if (error->slots && error->slotCapacity >= 1) error->slots[0] = holder;
}

// ---- Instances -------------------------------------------------------------------------------

VXObjectBase* Instance_FirstOfSelector(VXObjectBase* self, VXObjectBase* other, int32_t selector) {
    // Resolves a selector to one live object or null. Named selectors come first, then negative
    // leftovers give null, then the value is split into instance ids and object indexes: 100005
    // asks for that one instance, while 7 asks for the first live instance of object 7.
    const IWorldView& view = World_View();
    // Self and other may be structs: only instances carry the flags that make them gone.
    auto liveOrStruct = [&view](VXObjectBase* object) -> VXObjectBase* {
        if (!object) return nullptr;
        if (object->objectKind != OBJECT_KIND_INSTANCE) return object;
        return IsLive(view, object) ? object : nullptr;
    };
    switch (selector) {
        case SELECTOR_SELF:
            return liveOrStruct(self);
        case SELECTOR_OTHER:
            return liveOrStruct(other);
        case SELECTOR_GLOBAL:
            return g_GlobalObject;
        case SELECTOR_ALL: {
            if (!view.HasRoom()) return nullptr;
            // The -1 is a filler: TakeFirstLive does not look at objectIndex.
            FirstLive state{&view, nullptr, -1};
            view.ForEachActive(TakeFirstLive, &state);
            return state.found;
        }
        default:
            break;
    }
    if (selector < 0) return nullptr;
    if (selector >= kInstanceIdBase) {
        VXObjectBase* instance = view.FindInstance(selector);
        return IsLive(view, instance) ? instance : nullptr;
    }
    FirstLive state{&view, nullptr, selector};
    view.ForEachObjectInstance(selector, TakeFirstLive, &state);
    // Instances waiting in the pending lists are tried only when the regular list gave nothing,
    // activations before object changes. An instance from the regular list therefore wins over a
    // pending one.
    if (!state.found) view.ForEachPending(PendingList::Activation, TakeFirstLiveOfObject, &state);
    if (!state.found) view.ForEachPending(PendingList::ObjectChanged, TakeFirstLiveOfObject, &state);
    return state.found;
}
