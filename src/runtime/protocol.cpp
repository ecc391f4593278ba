/*
 * Makes the shared prototypes, plain objects, native function objects and property objects of the
 * script protocol, and answers whether a value is callable, constructible or an instance. Both
 * prototypes live in statics that are filled on first use and emptied by a reset handler. Plain
 * objects chain to the first and native functions to the second. Their making is entwined: the
 * first request for the object prototype needs a function object for its "toString", which in turn
 * makes the method prototype.
 */
#include "runtime/protocol.h"

#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/call.h"
#include "runtime/protocol_internal.h"
#include "runtime/text.h"
#include "runtime/services.h"

using namespace protocol_detail;

namespace {

// Null means not made yet. A non-null pointer here is also registered as a collector root, so the
// two must be set and dropped together.
VXObjectBase* s_objectPrototype = nullptr;
VXObjectBase* s_methodPrototype = nullptr;

}  // namespace

// ---- shared objects ----------------------------------------------------------------------------

static void ForgetSharedPrototypes() {
    // The root goes first, while the pointer still names it. Objects made earlier keep their old
    // prototype pointer; later requests build a new one.
    if (s_objectPrototype) GCRoots_Remove(s_objectPrototype);
    if (s_methodPrototype) GCRoots_Remove(s_methodPrototype);
    s_objectPrototype = nullptr;
    s_methodPrototype = nullptr;
}

// A shared prototype: an extensible struct without a prototype of its own whose "toString"
// runs the given native function. It is kept (in *slot) before that function object is made,
// since making a function object looks the prototypes up.
static VXObjectBase* MakeSharedPrototype(VXObjectBase** slot, const char* className, BuiltinFunction toString,
                                         bool allHooks) {
    // Added for each prototype made, though the handler clears both slots; its null checks let it
    // run again with nothing to do.
    Runtime_AddSharedObjectsResetHandler(ForgetSharedPrototypes);
    VXObjectBase* p = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    p->className = className;
    p->flags |= OBJFLAG_EXTENSIBLE;
    p->prototype = nullptr;
    p->getOwnHook = JS_GetOwnProperty;
    if (allHooks) {
        p->deleteHook = JS_DeleteProperty;
        p->defineHook = JS_DefineOwnProperty;
    }
    *slot = p;
    // Rooted before the next line allocates, so the prototype is already held if a collection runs
    // there.
    GCRoots_Add(p);
    p->PutObject("toString", JS_NewNativeFunction(toString, 0, false), ATTR_CONFIGURABLE | ATTR_WRITABLE);
    return p;
}

VXObjectBase* JS_GetObjectPrototype() {
    if (s_objectPrototype) return s_objectPrototype;
    return MakeSharedPrototype(&s_objectPrototype, "Object", Struct_ToString, true);
}

VXObjectBase* Method_GetPrototype() {
    if (s_methodPrototype) return s_methodPrototype;
    return MakeSharedPrototype(&s_methodPrototype, "[[Method]]", Method_ToString, false);
}

void JS_NewObject(RValue* out) {
    // Fetched before the new object exists, because the first fetch allocates several objects
    // while this one would be held by a local pointer alone.
    VXObjectBase* prototype = JS_GetObjectPrototype();
    VXObjectBase* o = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    o->className = "Object";
    o->flags |= OBJFLAG_EXTENSIBLE;
    o->getOwnHook = JS_GetOwnProperty;
    o->deleteHook = JS_DeleteProperty;
    o->defineHook = JS_DefineOwnProperty;
    o->prototype = prototype;
    GC_WriteBarrier(o, prototype);
    RValue_SetObject(out, o);
}

namespace {
// Ignores the function, the other object and the arguments: the result chains to the shared object
// prototype, whichever function was constructed.
void NativeConstruct(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    JS_NewObject(&result);
}
}  // namespace

VXObjectBase* JS_NewNativeFunction(BuiltinFunction function, int32_t length, bool constructible) {
    VXObjectBase* prototype = Method_GetPrototype();
    CScriptRef* f = new CScriptRef(0, KIND_UNSET);
    f->className = "Function";
    f->flags |= OBJFLAG_EXTENSIBLE;
    f->prototype = prototype;
    GC_WriteBarrier(f, prototype);
    f->getOwnHook = JS_GetOwnProperty;
    f->deleteHook = JS_DeleteProperty;
    f->defineHook = JS_DefineOwnProperty;
    f->builtin = function;
    // A negative length counts as 0 here, but the "length" member below keeps it: -1 gives a count
    // of 0 and a member of -1.0.
    f->builtinArgumentCount = length > 0 ? length : 0;
    if (constructible) f->methodFlags |= METHOD_FLAG_NATIVE_CONSTRUCT;
    // Attributes 0 set neither the writable nor the configurable bit, unlike "toString" on the
    // prototypes.
    f->PutReal("length", static_cast<double>(length), 0);
    return f;
}

BuiltinFunction JS_GetConstructHook(const VXObjectBase* function) {
    if (!function || function->objectKind != OBJECT_KIND_METHOD) return nullptr;
    const CScriptRef* f = static_cast<const CScriptRef*>(function);
    return (f->methodFlags & METHOD_FLAG_NATIVE_CONSTRUCT) ? NativeConstruct : nullptr;
}

HasInstanceHook JS_GetHasInstanceHook(const VXObjectBase* function) {
    if (!function || function->objectKind != OBJECT_KIND_METHOD) return nullptr;
    return JS_HasInstance;
}

// Slot order is fixed: 0 owner, 1 getter, 2 setter, all as raw pointers. Without room for three
// slots the object is returned with none of them written.
VXObjectBase* Property_Create(VXObjectBase* owner, BuiltinFunction getter, BuiltinFunction setter) {
    VXObjectBase* p = VXObjectBase::Obtain(3, KIND_UNSET, OBJECT_KIND_PROPERTY, true);
    p->className = "Property";
    p->flags |= OBJFLAG_EXTENSIBLE;
    p->prototype = nullptr;
    p->getOwnHook = JS_GetOwnProperty;
    p->deleteHook = JS_DeleteProperty;
    p->defineHook = JS_DefineOwnProperty;
    if (!p->slots || p->slotCapacity < 3) return p;
    RValue_SetPointer(&p->slots[0], owner);
    RValue_SetPointer(&p->slots[1], reinterpret_cast<void*>(getter));
    RValue_SetPointer(&p->slots[2], reinterpret_cast<void*>(setter));
    return p;
}

bool JS_IsCallable(const RValue* value) {
    switch (value->Kind()) {
        case KIND_OBJECT:
            return value->obj && value->obj->objectKind == OBJECT_KIND_METHOD;
        case KIND_REAL:
        case KIND_STRING:
        case KIND_UNDEFINED:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_NULL:
        case KIND_BOOL:
        case KIND_REF:
        case KIND_UNSET:
            return false;
        default:
            // A kind not listed above is reported before the answer false, so a newly added kind
            // needs a case here.
            Runtime_ReportError("unhandled type for JS_IsCallable %d", static_cast<int>(value->Kind()));
            return false;
    }
}

bool Object_IsMethod(const VXObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_METHOD;
}

// Returns 1 for an instance, 0 for none, and 2 when slot 0 of the function holds no object to look
// for. The value is tested first, so a number gives 0 even with a null function.
int JS_HasInstance(VXObjectBase* function, const RValue* value) {
    if (value->Kind() != KIND_OBJECT || !value->obj) return 0;
    if (!function || !function->slots || function->slotCapacity < 1) return 2;
    const RValue& proto = function->slots[0];
    if (proto.Kind() != KIND_OBJECT || !proto.obj) return 2;
    // Starts at the value's prototype, not the value itself, so the object in slot 0 does not
    // count as an instance merely by being that object. The walk relies on the chain ending in
    // null.
    for (VXObjectBase* o = value->obj->prototype; o; o = o->prototype)
        if (o == proto.obj) return 1;
    return 0;
}
